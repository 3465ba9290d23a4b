#pragma once

#include "Date.h"
#include "InstallFailure.h"
#include "InstallNames.h"
#include "WriteAll.h"
#include "WriteBehind.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnholt {

// A file being written beside its destination that takes its name only once
// it is whole. Where the file system can, it is a file without a name until
// then (O_TMPFILE), which a killed run cannot leave behind and which costs
// no second name and rename; elsewhere it is a part file of its own name,
// removed unless it was renamed into place. Written straight through its
// descriptor, which also takes its date and mode: nothing is looked up by
// path again.
class PartFile {
public:
    // Made in the folder open as `folderFd` (the folder `folder`) with `mode`
    // as far as the process's umask lets it. `naming`, when given, is told
    // each name a part file takes before it takes it (a killed run leaves
    // it behind).
    PartFile(int folderFd, std::string const& folder, mode_t mode,
             std::function<void(std::string const&)> naming = nullptr)
        : folder_(folder)
        , folderFd_(folderFd)
        , mode_(mode)
        , naming_(std::move(naming))
    {
        if (LinkByDescriptor()) {
            fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
            if (fd_ >= 0)
                return;
            // Only a file system without such files sends us to named ones.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                throw InstallFailure{CannotWrite(folder, errno)};
        }
        fd_ = makeNamed([&](std::string const& name) {
            return ::openat(folderFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        });
    }
    ~PartFile()
    {
        if (writer_ != nullptr) {
            // Nothing queued may outlive the descriptor it writes to.
            if (buffer_ != nullptr)
                writer_->giveBack(buffer_);
            writer_->finish();
        }
        if (fd_ >= 0)
            ::close(fd_);
        if (!committed_ && !name_.empty())
            ::unlinkat(folderFd_, name_.c_str(), 0);
    }
    PartFile(PartFile const&) = delete;
    PartFile& operator=(PartFile const&) = delete;

    // From here on the bytes are gathered into the writer's buffers and
    // written on its thread, a whole buffer at a time, while the caller
    // produces the next ones.
    void writeBehind(fw::WriteBehind& writer) { writer_ = &writer; }

    // The bytes, or the error number of the write that failed (behind: of a
    // write that failed so far; flush() tells the rest).
    int write(char const* bytes, size_t n)
    {
        if (writer_ != nullptr)
            return gather(bytes, n);
        return fw::WriteAll(fd_, bytes, n);
    }
    // Writes what was gathered and waits for it: the error number of the
    // write that failed, or 0. Before the file's date is set, which a later
    // write would change.
    int flush()
    {
        if (writer_ == nullptr)
            return 0;
        if (buffer_ != nullptr) {
            if (filled_ > 0)
                writer_->write(fd_, buffer_, filled_);
            else
                writer_->giveBack(buffer_);
            buffer_ = nullptr;
        }
        int const error = writer_->finish();
        writer_ = nullptr;
        return error;
    }
    // A date that no time_t holds leaves the file's own date. 0, or the
    // error number.
    int setDate(fw::Date& date)
    {
        if (std::optional<std::time_t> const moment = date.moment()) {
            timespec const times[2] = {{0, UTIME_OMIT}, {*moment, 0}};
            if (::futimens(fd_, times) != 0)
                return errno;
        }
        return 0;
    }
    // The mode it was made with, whole: the umask is for new files of the
    // user's own, not for the game's programs. 0, or the error number.
    int keepMode()
    {
        if ((mode_ & UserMask()) != 0 && ::fchmod(fd_, mode_) != 0)
            return errno;
        return 0;
    }
    // Done with the file, once it has its name (a file without one would
    // end with its descriptor): 0, or the error number of the close, which
    // some file systems report a failed write with.
    int close()
    {
        int const fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0 ? 0 : errno;
    }
    // Whether the part took the name `leaf` in its folder (the item
    // `target`) without replacing anything. Where the file system cannot
    // tell, it says so as if something were there, and the caller looks.
    bool renameIfFree(std::string const& leaf, std::string const& target)
    {
        if (name_.empty()) {
            if (linkAs(leaf) == 0)
                return committed_ = true;
            if (errno != EEXIST)
                throw InstallFailure{CannotWrite(target, errno)};
            return false;
        }
        if (::renameat2(folderFd_, name_.c_str(), folderFd_, leaf.c_str(), RENAME_NOREPLACE) == 0)
            return committed_ = true;
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS)
            throw InstallFailure{CannotWrite(target, errno)};
        return false;
    }
    // Takes the name `leaf` once nothing stands there any more, where the
    // file system could not tell whether something did.
    void renameTo(std::string const& leaf, std::string const& target)
    {
        int const r = name_.empty() ? linkAs(leaf)
                                    : ::renameat(folderFd_, name_.c_str(), folderFd_, leaf.c_str());
        if (r != 0)
            throw InstallFailure{CannotWrite(target, errno)};
        committed_ = true;
    }

private:
    int gather(char const* bytes, size_t n)
    {
        size_t const size = writer_->bufferSize();
        while (n > 0) {
            if (buffer_ == nullptr) {
                if (int const error = writer_->error())
                    return error;
                buffer_ = writer_->borrow();
                filled_ = 0;
            }
            size_t const take = std::min(n, size - filled_);
            std::memcpy(buffer_ + filled_, bytes, take);
            filled_ += take;
            bytes += take;
            n -= take;
            if (filled_ == size) {
                writer_->write(fd_, buffer_, filled_);
                buffer_ = nullptr;
            }
        }
        return 0;
    }

    // Gives the part a name of its own in its folder with `make`, which
    // returns a descriptor or 0, or -1 with errno set.
    template <typename Make>
    int makeNamed(Make make)
    {
        static std::string const prefix = std::string(kPartPrefix) + std::to_string(::getpid()) + "-";
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            name_ = prefix + std::to_string(++counter);
            if (naming_)
                naming_(name_);
            int const result = make(name_);
            if (result >= 0)
                return result;
            if (errno != EEXIST)
                break;
        }
        int const error = errno;
        name_.clear();
        throw InstallFailure{CannotWrite(folder_, error)};
    }

    // Links the file without a name as `name` in its folder.
    int linkAs(std::string const& name) const
    {
        std::string const self = "/proc/self/fd/" + std::to_string(fd_);
        return ::linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW);
    }

    // A file without a name is linked through /proc; without it, parts are
    // named from the start.
    static bool LinkByDescriptor()
    {
        static bool const usable = ::access("/proc/self/fd", X_OK) == 0;
        return usable;
    }

    // Read once: umask can only be read by setting it.
    static mode_t UserMask()
    {
        static mode_t const mask = [] {
            mode_t const m = ::umask(022);
            ::umask(m);
            return m;
        }();
        return mask;
    }

    std::string folder_;
    int folderFd_;
    std::string name_; // empty while the file has no name
    mode_t mode_;
    std::function<void(std::string const&)> naming_;
    int fd_ = -1;
    bool committed_ = false;
    fw::WriteBehind* writer_ = nullptr;
    char* buffer_ = nullptr; // borrowed from writer_, filled_ bytes of it
    size_t filled_ = 0;
};

}
