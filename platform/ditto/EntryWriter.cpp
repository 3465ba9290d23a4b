#include "EntryWriter.h"

#include "Diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <span>
#include <unistd.h>

namespace ditto {

namespace {

// Data is written in pieces of this size, each starting at a multiple of it
// in the file. Chosen by measurement: the page cache takes an aligned write
// in folios as large as the write. Large folios come from large free
// blocks, and on a virtual machine with free page reporting (virtio-balloon,
// blocks of 2 MiB and up) those have been handed back to the host, so the
// kernel's copy into them faults in the host page by page. On a 1 GiB entry
// 256 KiB and 1 MiB writes took 1-3 s of system time whenever another
// program's small folios had been freed last, 0.3 s when ditto's own had;
// 64 KiB took up to 0.5 s; 32 KiB stayed at 0.3-0.4 s, as bsdtar's
// unaligned 64 KiB writes do, in every order.
constexpr size_t writeSize = 32 * 1024;

} // namespace

EntryWriter::EntryWriter(int rootFd, const std::string& archivePath, mode_t umask, DeferredDirectories& directories)
    : folders_(rootFd), directories_(directories), umask_(umask)
{
    archiveStatKnown_ = ::stat(archivePath.c_str(), &archiveStat_) == 0;
    if (archiveStatKnown_) {
        std::string folder = std::filesystem::path(archivePath).parent_path().string();
        archiveFolderKnown_ = ::stat(folder.empty() ? "." : folder.c_str(), &archiveFolderStat_) == 0;
    }
}

EntryWriter::~EntryWriter() = default;

bool EntryWriter::fail(const std::string& message)
{
    report(message);
    failed_ = true;
    return false;
}

void EntryWriter::makeFolder(const std::string& name, const std::vector<std::string>& components,
                             mode_t permissions, timespec mtime)
{
    DirectoryWalk walk;
    if (folders_.open(components, true, walk) < 0) {
        fail(name + ": cannot create folder: " + describeWalkFailure(walk));
        return;
    }
    directories_.record(components, permissions, mtime);
}

bool EntryWriter::openParent(const std::string& name, const std::vector<std::string>& components, int& parent,
                             bool checkArchive)
{
    std::span<const std::string> folders(components.data(), components.size() - 1);
    DirectoryWalk walk;
    parent = folders_.open(folders, true, walk);
    if (parent < 0)
        return fail(name + ": cannot reach its folder: " + describeWalkFailure(walk));
    return checkArchive ? !replacesArchive(name, components.back(), parent) : true;
}

bool EntryWriter::replacesArchive(const std::string& name, const std::string& leaf, int parent)
{
    struct stat existing {};
    if (mayHoldArchive() && ::fstatat(parent, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        existing.st_dev == archiveStat_.st_dev && existing.st_ino == archiveStat_.st_ino) {
        fail("refusing entry " + name + ": it would replace the archive being extracted");
        return true;
    }
    return false;
}

bool EntryWriter::mayHoldArchive() const
{
    if (!archiveStatKnown_ || folders_.device() != archiveStat_.st_dev)
        return false;
    // With one name only, the archive can be replaced in its own folder
    // alone; a folder holding another link to it is as good as its own.
    if (archiveStat_.st_nlink > 1 || !archiveFolderKnown_)
        return true;
    return folders_.inode() == archiveFolderStat_.st_ino && folders_.device() == archiveFolderStat_.st_dev;
}

bool EntryWriter::beginFile(const std::string& name, const std::vector<std::string>& components,
                            mode_t permissions, timespec mtime)
{
    dropFile();
    int parent = -1;
    if (!openParent(name, components, parent, false))
        return false;

    // A new name gets its file at once, with its mode when the umask lets
    // it through unchanged; a name already taken (perhaps by the archive
    // itself) gets a staged file that replaces it only once it is whole.
    auto staged = std::make_unique<StagedEntry>();
    int error = 0;
    bool modeSet = false;
    const bool exactMode = (permissions & ~mode_t{0777}) == 0 && (permissions & umask_) == 0;
    if (!staged->createNewFile(parent, components.back(), exactMode ? permissions : 0600, error)) {
        if (error != EEXIST)
            return fail(name + ": cannot create: " + errorText(error));
        if (replacesArchive(name, components.back(), parent))
            return false;
        if (!staged->createFile(parent, error))
            return fail(name + ": cannot create: " + errorText(error));
    } else if (exactMode) {
        modeSet = true;
    }
    file_ = std::move(staged);
    fileName_ = name;
    fileLeaf_ = components.back();
    filePermissions_ = permissions;
    fileModeSet_ = modeSet;
    fileMtime_ = mtime;
    fileOffset_ = 0;
    return true;
}

bool EntryWriter::writeFile(const char* data, size_t size)
{
    if (!file_)
        return false;
    while (size > 0) {
        // Pieces that start where an unsplit stream of writeSize writes
        // would, whatever the size of the pieces handed in.
        size_t piece = std::min<uint64_t>(size, writeSize - fileOffset_ % writeSize);
        ssize_t written = ::write(file_->fd(), data, piece);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            // Removed at once, so the room it took is free for the next entries.
            dropFile();
            return fail(fileName_ + ": cannot write: " + errorText(error));
        }
        data += written;
        size -= static_cast<size_t>(written);
        fileOffset_ += static_cast<uint64_t>(written);
    }
    return true;
}

void EntryWriter::endFile(bool complete, const std::string& failure)
{
    if (!file_)
        return;
    if (!complete) {
        dropFile();
        if (!failure.empty())
            fail(failure);
        return;
    }
    const timespec times[2] = {fileMtime_, fileMtime_};
    if ((!fileModeSet_ && ::fchmod(file_->fd(), filePermissions_) != 0) || ::futimens(file_->fd(), times) != 0) {
        int error = errno;
        dropFile();
        fail(fileName_ + ": cannot set mode or date: " + errorText(error));
        return;
    }
    int error = 0;
    if (!file_->commit(fileLeaf_, error)) {
        dropFile();
        fail(fileName_ + ": cannot put in place: " + errorText(error));
        return;
    }
    file_.reset();
}

void EntryWriter::dropFile()
{
    file_.reset();
}

void EntryWriter::makeSymlink(const std::string& name, const std::vector<std::string>& components,
                              const std::string& target, timespec mtime)
{
    dropFile();
    int parent = -1;
    if (!openParent(name, components, parent, true))
        return;
    StagedEntry staged;
    int linkError = 0;
    if (!staged.createSymlink(parent, target, linkError)) {
        fail(name + ": cannot create symbolic link: " + errorText(linkError));
        return;
    }
    const timespec times[2] = {mtime, mtime};
    if (::utimensat(parent, staged.temporaryName().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(name + ": cannot set date: " + errorText(errno));
        return;
    }
    if (!staged.commit(components.back(), linkError))
        fail(name + ": cannot put in place: " + errorText(linkError));
}

} // namespace ditto
