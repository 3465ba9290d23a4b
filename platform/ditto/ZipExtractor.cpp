#include "ZipExtractor.h"

#include "Diagnostics.h"
#include "StagedEntry.h"
#include "WriteBehind.h"
#include "ZipArchive.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ditto {

namespace {

// Entries are streamed in pieces of this size, so a large entry never sits
// whole in memory. Chosen by measurement: the page cache takes an aligned
// write in folios as large as the write. Large folios come from large free
// blocks, and on a virtual machine with free page reporting (virtio-balloon,
// blocks of 2 MiB and up) those have been handed back to the host, so the
// kernel's copy into them faults in the host page by page. On a 1 GiB entry
// 256 KiB and 1 MiB writes took 1-3 s of system time whenever another
// program's small folios had been freed last, 0.3 s when ditto's own had;
// 64 KiB took up to 0.5 s; 32 KiB stayed at 0.3-0.4 s, as bsdtar's
// unaligned 64 KiB writes do, in every order.
constexpr size_t chunkSize = 32 * 1024;

// Entries from this size on are written on a thread of their own while the
// next chunks are inflated. Below it the hand-over cost more than the
// overlap saved: with 64 KiB and 256 KiB here the 256 MiB archive of
// 16-496 KiB files took a third longer.
constexpr uint64_t writeBehindFrom = 1024 * 1024;
// Each hand-over costs a wake-up, so the thread takes larger pieces and
// writes them in chunkSize writes.
constexpr size_t writeBehindChunk = 256 * 1024;
constexpr size_t writeBehindBuffers = 4;

// Longer link targets are refused: the kernel would refuse them anyway
// (PATH_MAX), and this bounds what is read into memory.
constexpr uint64_t maxLinkTarget = 4095;

bool writeAll(int fd, const char* data, size_t size, int& error)
{
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

ZipExtractor::ZipExtractor(std::string archivePath, std::string destination)
    : archivePath_(std::move(archivePath)), destination_(std::move(destination))
{
    // Only read here: the mask a file gets from openat.
    umask_ = ::umask(0);
    ::umask(umask_);
}

ZipExtractor::~ZipExtractor() = default;

ExtractResult ZipExtractor::run()
{
    std::string error;
    std::unique_ptr<ZipArchive> archive = ZipArchive::open(archivePath_, error);
    if (!archive) {
        report(quoteName(archivePath_) + ": " + error);
        return ExtractResult::ArchiveUnreadable;
    }

    archiveStatKnown_ = ::stat(archivePath_.c_str(), &archiveStat_) == 0;
    if (archiveStatKnown_) {
        std::string folder = std::filesystem::path(archivePath_).parent_path().string();
        archiveFolderKnown_ = ::stat(folder.empty() ? "." : folder.c_str(), &archiveFolderStat_) == 0;
    }

    // Only now, with a readable archive, may the destination come to be.
    std::error_code ec;
    std::filesystem::create_directories(destination_, ec);
    if (ec) {
        report(quoteName(destination_) + ": cannot create folder: " + ec.message());
        return ExtractResult::DestinationUnusable;
    }
    root_.reset(::open(destination_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_.valid()) {
        report(quoteName(destination_) + ": cannot open folder: " + errorText(errno));
        return ExtractResult::DestinationUnusable;
    }
    folders_ = std::make_unique<OpenFolders>(root_.get());

    buffer_.resize(chunkSize);
    bool ok = true;
    ZipEntryInfo info;
    bool more = archive->first(error);
    for (; more; more = archive->next(error)) {
        if (!archive->currentInfo(info, error))
            break;
        if (!extractEntry(*archive, info))
            ok = false;
    }
    if (!error.empty()) {
        report(quoteName(archivePath_) + ": cannot read the next entry: " + error);
        ok = false;
    }

    if (!directories_.apply(root_.get()))
        ok = false;
    return ok ? ExtractResult::Complete : ExtractResult::EntriesFailed;
}

bool ZipExtractor::extractEntry(ZipArchive& archive, const ZipEntryInfo& info)
{
    const std::string name = quoteName(info.name);
    PathCheck check = checkEntryName(info.name);
    if (!check.path) {
        report("refusing entry " + name + ": " + check.refusal);
        return false;
    }

    EntryHeader header;
    header.versionMadeBy = info.versionMadeBy;
    header.externalAttributes = info.externalAttributes;
    header.generalFlags = info.generalFlags;
    header.dosDateTime = info.dosDateTime;
    header.nameEndsWithSlash = check.path->namesDirectory;
    header.extraField = info.extraField;
    EntryAttributes attributes = decodeAttributes(header);
    if (attributes.encrypted) {
        report(name + ": skipped: encrypted entries are not supported");
        return false;
    }

    switch (attributes.kind) {
    case EntryKind::Directory:
        return extractDirectory(name, *check.path, attributes);
    case EntryKind::Symlink:
        return extractSymlink(archive, info, *check.path, attributes);
    case EntryKind::File:
        break;
    }
    return extractFile(archive, info, *check.path, attributes);
}

bool ZipExtractor::extractDirectory(const std::string& name, const EntryPath& path,
                                    const EntryAttributes& attributes)
{
    DirectoryWalk walk;
    if (folders_->open(path.components, true, walk) < 0) {
        report(name + ": cannot create folder: " + describeWalkFailure(walk));
        return false;
    }
    directories_.record(path.components, attributes.permissions, attributes.mtime);
    return true;
}

bool ZipExtractor::openParent(const std::string& name, const EntryPath& path, int& parent, bool checkArchive)
{
    std::span<const std::string> folders(path.components.data(), path.components.size() - 1);
    DirectoryWalk walk;
    parent = folders_->open(folders, true, walk);
    if (parent < 0) {
        report(name + ": cannot reach its folder: " + describeWalkFailure(walk));
        return false;
    }
    return checkArchive ? !replacesArchive(name, path, parent) : true;
}

bool ZipExtractor::replacesArchive(const std::string& name, const EntryPath& path, int parent)
{
    struct stat existing {};
    if (mayHoldArchive() &&
        ::fstatat(parent, path.components.back().c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        existing.st_dev == archiveStat_.st_dev && existing.st_ino == archiveStat_.st_ino) {
        report("refusing entry " + name + ": it would replace the archive being extracted");
        return true;
    }
    return false;
}

bool ZipExtractor::mayHoldArchive() const
{
    if (!archiveStatKnown_ || folders_->device() != archiveStat_.st_dev)
        return false;
    // With one name only, the archive can be replaced in its own folder
    // alone; a folder holding another link to it is as good as its own.
    if (archiveStat_.st_nlink > 1 || !archiveFolderKnown_)
        return true;
    return folders_->inode() == archiveFolderStat_.st_ino && folders_->device() == archiveFolderStat_.st_dev;
}

bool ZipExtractor::readEntryData(ZipArchive& archive, const ZipEntryInfo& info, const DataSink& sink)
{
    return readEntryData(archive, info, sink, nullptr, -1);
}

bool ZipExtractor::readEntryData(ZipArchive& archive, const ZipEntryInfo& info, const DataSink& sink,
                                 WriteBehind* behind, int fd)
{
    const std::string name = quoteName(info.name);
    std::string error;
    if (!archive.openEntry(error)) {
        report(name + ": cannot read: " + error);
        return false;
    }
    // Whatever goes wrong below, the entry is closed before the next one,
    // and nothing is still being written to the file when this returns.
    auto fail = [&](const std::string& message) {
        if (behind)
            behind->finish();
        std::string ignored;
        archive.closeEntry(ignored);
        report(name + ": " + message);
        return false;
    };

    uint64_t total = 0;
    for (;;) {
        char* chunk = behind ? behind->acquire() : buffer_.data();
        long count = archive.readEntry(chunk, static_cast<unsigned>(behind ? behind->chunkSize() : buffer_.size()),
                                       error);
        if (count <= 0 && behind)
            behind->submit(fd, chunk, 0); // gives the buffer back
        if (count < 0)
            return fail("cannot read: " + error);
        if (count == 0)
            break;
        if (behind) {
            behind->submit(fd, chunk, static_cast<size_t>(count));
            if (behind->failed())
                break;
        } else if (!sink(chunk, static_cast<size_t>(count), error)) {
            return fail(error);
        }
        total += static_cast<uint64_t>(count);
    }
    if (behind) {
        if (int writeError = behind->finish())
            return fail("cannot write: " + errorText(writeError));
    }
    // minizip checks the CRC only when the whole declared size was read; a
    // compressed stream that ends early must be caught here.
    if (total != info.uncompressedSize)
        return fail("corrupt data: got " + std::to_string(total) + " of " + std::to_string(info.uncompressedSize) +
                    " bytes");
    if (!archive.closeEntry(error)) {
        report(name + ": " + error);
        return false;
    }
    return true;
}

bool ZipExtractor::extractFile(ZipArchive& archive, const ZipEntryInfo& info, const EntryPath& path,
                               const EntryAttributes& attributes)
{
    const std::string name = quoteName(info.name);
    int parent = -1;
    if (!openParent(name, path, parent, false))
        return false;

    // A new name gets its file at once, with its mode when the umask lets
    // it through unchanged; a name already taken (perhaps by the archive
    // itself) gets a staged file that replaces it only once it is whole.
    StagedEntry staged;
    int error = 0;
    bool modeSet = false;
    const bool exactMode = (attributes.permissions & ~mode_t{0777}) == 0 && (attributes.permissions & umask_) == 0;
    if (!staged.createNewFile(parent, path.components.back(), exactMode ? attributes.permissions : 0600, error)) {
        if (error != EEXIST) {
            report(name + ": cannot create: " + errorText(error));
            return false;
        }
        if (replacesArchive(name, path, parent))
            return false;
        if (!staged.createFile(parent, error)) {
            report(name + ": cannot create: " + errorText(error));
            return false;
        }
    } else if (exactMode) {
        modeSet = true;
    }
    auto write = [fd = staged.fd()](const char* data, size_t size, std::string& error) {
        int writeError = 0;
        if (writeAll(fd, data, size, writeError))
            return true;
        error = "cannot write: " + errorText(writeError);
        return false;
    };
    // A small file is written in one piece right away; handing it to
    // another thread would cost more than it saves.
    WriteBehind* behind = nullptr;
    if (info.uncompressedSize >= writeBehindFrom) {
        if (!writeBehind_)
            writeBehind_ = std::make_unique<WriteBehind>(writeBehindChunk, chunkSize, writeBehindBuffers);
        behind = writeBehind_.get();
    }
    if (!readEntryData(archive, info, write, behind, staged.fd()))
        return false;

    const timespec times[2] = {attributes.mtime, attributes.mtime};
    if ((!modeSet && ::fchmod(staged.fd(), attributes.permissions) != 0) || ::futimens(staged.fd(), times) != 0) {
        report(name + ": cannot set mode or date: " + errorText(errno));
        return false;
    }
    if (!staged.commit(path.components.back(), error)) {
        report(name + ": cannot put in place: " + errorText(error));
        return false;
    }
    return true;
}

bool ZipExtractor::extractSymlink(ZipArchive& archive, const ZipEntryInfo& info, const EntryPath& path,
                                  const EntryAttributes& attributes)
{
    const std::string name = quoteName(info.name);
    if (info.uncompressedSize == 0 || info.uncompressedSize > maxLinkTarget) {
        report(name + ": symbolic link with an empty or too long target");
        return false;
    }

    std::string target;
    auto collect = [&](const char* data, size_t size, std::string& error) {
        if (target.size() + size > maxLinkTarget) {
            error = "symbolic link target too long";
            return false;
        }
        target.append(data, size);
        return true;
    };
    if (!readEntryData(archive, info, collect))
        return false;
    if (target.find('\0') != std::string::npos) {
        report(name + ": symbolic link target contains a NUL byte");
        return false;
    }

    int parent = -1;
    if (!openParent(name, path, parent, true))
        return false;
    StagedEntry staged;
    int linkError = 0;
    if (!staged.createSymlink(parent, target, linkError)) {
        report(name + ": cannot create symbolic link: " + errorText(linkError));
        return false;
    }
    const timespec times[2] = {attributes.mtime, attributes.mtime};
    if (::utimensat(parent, staged.temporaryName().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        report(name + ": cannot set date: " + errorText(errno));
        return false;
    }
    if (!staged.commit(path.components.back(), linkError)) {
        report(name + ": cannot put in place: " + errorText(linkError));
        return false;
    }
    return true;
}

} // namespace ditto
