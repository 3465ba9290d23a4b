/*
 * Writes a file beside its destination and names it only once it is whole. The constructor opens
 * an unnamed O_TMPFILE where /proc lets it be linked later, and otherwise a part file under a
 * counted name. write() goes straight to the descriptor, or into borrowed buffers once
 * writeBehind() is set. flush() must come before setDate(), since a later write would change the
 * date. renameIfFree() or renameTo() then link or rename the file into place and mark it
 * committed; the destructor unlinks a named part that never was.
 */
#include "PartFile.h"

#include "InstallFailure.h"
#include "InstallNames.h"
#include "WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarnholt {

namespace {

// A file without a name is linked through /proc; without it, parts are
// named from the start.
bool LinkByDescriptor()
{
    static bool const usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

// Read once: umask can only be read by setting it.
mode_t UserMask()
{
    static mode_t const mask = [] {
        // Between these two calls the process mask is briefly 022; the static makes this happen
        // once per run.
        mode_t const m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

// The next name a part file of this process may take: one count for every
// part file of the run.
std::string NextPartName()
{
    static std::string const prefix = std::string(kPartPrefix) + std::to_string(::getpid()) + "-";
    static unsigned counter = 0;
    // The pid keeps two launchers apart and the counter keeps parts of one run apart: the third
    // part of process 4711 ends in "4711-3".
    return prefix + std::to_string(++counter);
}

}

PartFile::PartFile(int folderFd, std::string const& folder, mode_t mode,
                   std::function<void(std::string const&)> naming)
    : folder_(folder)
    , folderFd_(folderFd)
    , mode_(mode)
    , naming_(std::move(naming))
{
    if (LinkByDescriptor()) {
        // Opening "." with O_TMPFILE makes a file with no name until linkAs(); name_ stays empty,
        // which the other methods read as unnamed.
        fd_.reset(::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (fd_.valid())
            return;
        // Only a file system without such files sends us to named ones.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw InstallFailure{CannotWrite(folder, errno)};
    }
    makeNamed();
}

PartFile::~PartFile()
{
    if (writer_ != nullptr) {
        // Nothing queued may outlive the descriptor it writes to.
        if (buffer_ != nullptr)
            writer_->giveBack(buffer_);
        writer_->finish();
    }
    fd_.reset();
    // A committed part already stands under its real name, and an unnamed one went with its
    // descriptor just above.
    if (!committed_ && !name_.empty())
        ::unlinkat(folderFd_, name_.c_str(), 0);
}

int PartFile::write(char const* bytes, size_t n)
{
    if (writer_ != nullptr)
        return gather(bytes, n);
    return fw::WriteAll(fd_.get(), bytes, n);
}

int PartFile::flush()
{
    if (writer_ == nullptr)
        return 0;
    if (buffer_ != nullptr) {
        if (filled_ > 0)
            writer_->write(fd_.get(), buffer_, filled_);
        else
            writer_->giveBack(buffer_);
        buffer_ = nullptr;
    }
    int const error = writer_->finish();
    // With writer_ cleared, later writes go straight through fd_.
    writer_ = nullptr;
    return error;
}

void PartFile::startWriteBack(fw::WriteBehind& writer)
{
    // The duplicate is the writer thread's own descriptor; when it cannot be made, no write-back
    // starts.
    base::UniqueFd copy(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (copy.valid())
        writer.writeBack(std::move(copy));
}

int PartFile::setDate(fw::Date& date)
{
    if (std::optional<std::time_t> const moment = date.moment()) {
        // UTIME_OMIT keeps the access time; only the modification time is set.
        timespec const times[2] = {{0, UTIME_OMIT}, {*moment, 0}};
        if (::futimens(fd_.get(), times) != 0)
            return errno;
    }
    return 0;
}

int PartFile::keepMode()
{
    // Under umask 022, mode 0755 shares no bits with the mask and needs no fchmod, but 0775 shares
    // 020, so fchmod restores the group write bit.
    if ((mode_ & UserMask()) != 0 && ::fchmod(fd_.get(), mode_) != 0)
        return errno;
    return 0;
}

bool PartFile::renameIfFree(std::string const& leaf, std::string const& target)
{
    if (name_.empty()) {
        // linkat fails with EEXIST when something already holds leaf, so it never replaces
        // anything.
        if (linkAs(leaf) == 0)
            return committed_ = true;
        if (errno != EEXIST)
            throw InstallFailure{CannotWrite(target, errno)};
        return false;
    }
    if (::renameat2(folderFd_, name_.c_str(), folderFd_, leaf.c_str(), RENAME_NOREPLACE) == 0)
        return committed_ = true;
    // EINVAL and ENOSYS come where RENAME_NOREPLACE is unsupported; they return false just like
    // EEXIST.
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS)
        throw InstallFailure{CannotWrite(target, errno)};
    return false;
}

void PartFile::renameTo(std::string const& leaf, std::string const& target)
{
    int const r = name_.empty() ? linkAs(leaf)
                                : ::renameat(folderFd_, name_.c_str(), folderFd_, leaf.c_str());
    if (r != 0)
        throw InstallFailure{CannotWrite(target, errno)};
    committed_ = true;
}

int PartFile::gather(char const* bytes, size_t n)
{
    size_t const size = writer_->bufferSize();
    while (n > 0) {
        if (buffer_ == nullptr) {
            // An earlier failed write stops gathering before another buffer is borrowed.
            if (int const error = writer_->error())
                return error;
            buffer_ = writer_->borrow();
            filled_ = 0;
        }
        // With a size of 64 and 60 bytes filled, 10 bytes put 4 here and the other 6 into the next
        // buffer.
        size_t const take = std::min(n, size - filled_);
        std::memcpy(buffer_ + filled_, bytes, take);
        filled_ += take;
        bytes += take;
        n -= take;
        if (filled_ == size) {
            // A full buffer passes to the writer; buffer_ is cleared so the next round borrows
            // another.
            writer_->write(fd_.get(), buffer_, filled_);
            buffer_ = nullptr;
        }
    }
    return 0;
}

void PartFile::makeNamed()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name_ = NextPartName();
        // naming_ is told the name before the file exists, so a part left by a killed run can
        // still be found.
        if (naming_)
            naming_(name_);
        // O_EXCL never opens an existing file, and O_NOFOLLOW never opens a symlink.
        fd_.reset(::openat(folderFd_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_));
        if (fd_.valid())
            return;
        if (errno != EEXIST)
            break;
    }
    int const error = errno;
    // With name_ cleared, the destructor unlinks nothing this object did not make.
    name_.clear();
    throw InstallFailure{CannotWrite(folder_, error)};
}

int PartFile::linkAs(std::string const& name) const
{
    std::string const self = "/proc/self/fd/" + std::to_string(fd_.get());
    // AT_SYMLINK_FOLLOW makes linkat link the open file that the /proc entry points to, not the
    // entry itself.
    return ::linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW);
}

}
