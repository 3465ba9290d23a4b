#include "ZipExtractor.h"

#include "Diagnostics.h"
#include "StagedEntry.h"
#include "ZipArchive.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ditto {

namespace {

// Entries are streamed in pieces of this size, so a large entry never sits
// whole in memory.
constexpr size_t chunkSize = 256 * 1024;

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
}

ExtractResult ZipExtractor::run()
{
    std::string error;
    std::unique_ptr<ZipArchive> archive = ZipArchive::open(archivePath_, error);
    if (!archive) {
        report(quoteName(archivePath_) + ": " + error);
        return ExtractResult::ArchiveUnreadable;
    }

    archiveStatKnown_ = ::stat(archivePath_.c_str(), &archiveStat_) == 0;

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
    DirectoryWalk walk = openDirectoryBeneath(root_.get(), path.components, true);
    if (!walk.fd.valid()) {
        report(name + ": cannot create folder: " + describeWalkFailure(walk));
        return false;
    }
    directories_.record(path.components, attributes.permissions, attributes.mtime);
    return true;
}

bool ZipExtractor::openParent(const std::string& name, const EntryPath& path, UniqueFd& parent)
{
    std::span<const std::string> folders(path.components.data(), path.components.size() - 1);
    DirectoryWalk walk = openDirectoryBeneath(root_.get(), folders, true);
    if (!walk.fd.valid()) {
        report(name + ": cannot reach its folder: " + describeWalkFailure(walk));
        return false;
    }
    parent = std::move(walk.fd);
    struct stat existing {};
    if (archiveStatKnown_ &&
        ::fstatat(parent.get(), path.components.back().c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        existing.st_dev == archiveStat_.st_dev && existing.st_ino == archiveStat_.st_ino) {
        report("refusing entry " + name + ": it would replace the archive being extracted");
        return false;
    }
    return true;
}

bool ZipExtractor::readEntryData(ZipArchive& archive, const ZipEntryInfo& info, const DataSink& sink)
{
    const std::string name = quoteName(info.name);
    std::string error;
    if (!archive.openEntry(error)) {
        report(name + ": cannot read: " + error);
        return false;
    }
    // Whatever goes wrong below, the entry is closed before the next one.
    auto fail = [&](const std::string& message) {
        std::string ignored;
        archive.closeEntry(ignored);
        report(name + ": " + message);
        return false;
    };

    uint64_t total = 0;
    for (;;) {
        long count = archive.readEntry(buffer_.data(), static_cast<unsigned>(buffer_.size()), error);
        if (count < 0)
            return fail("cannot read: " + error);
        if (count == 0)
            break;
        if (!sink(buffer_.data(), static_cast<size_t>(count), error))
            return fail(error);
        total += static_cast<uint64_t>(count);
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
    UniqueFd parent;
    if (!openParent(name, path, parent))
        return false;

    StagedEntry staged;
    int error = 0;
    if (!staged.createFile(parent.get(), error)) {
        report(name + ": cannot create: " + errorText(error));
        return false;
    }
    auto write = [fd = staged.fd()](const char* data, size_t size, std::string& error) {
        int writeError = 0;
        if (writeAll(fd, data, size, writeError))
            return true;
        error = "cannot write: " + errorText(writeError);
        return false;
    };
    if (!readEntryData(archive, info, write))
        return false;

    const timespec times[2] = {attributes.mtime, attributes.mtime};
    if (::fchmod(staged.fd(), attributes.permissions) != 0 || ::futimens(staged.fd(), times) != 0) {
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

    UniqueFd parent;
    if (!openParent(name, path, parent))
        return false;
    StagedEntry staged;
    int linkError = 0;
    if (!staged.createSymlink(parent.get(), target, linkError)) {
        report(name + ": cannot create symbolic link: " + errorText(linkError));
        return false;
    }
    const timespec times[2] = {attributes.mtime, attributes.mtime};
    if (::utimensat(parent.get(), staged.temporaryName().c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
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
