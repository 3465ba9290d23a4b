#include "ZipExtractor.h"

#include "Diagnostics.h"
#include "EntryWriter.h"
#include "WriteOperation.h"
#include "WritePipeline.h"
#include "ZipArchive.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ditto {

namespace {

// File data is inflated into a few buffers of this size that go round
// between the two threads: bounded memory however large an entry, and one
// wake-up of the writing thread per buffer, not per entry.
constexpr size_t pipelineBuffer = 256 * 1024;
constexpr size_t pipelineBuffers = 4;
// Pieces handed out are multiples of the write size, so a large file's
// writes start at its multiples.
constexpr size_t pipelineGranule = 32 * 1024;
// Operations queued before the reading thread waits: enough for a buffer's
// worth of small entries, each taking a few.
constexpr size_t pipelineQueue = 1024;

// Longer link targets are refused: the kernel would refuse them anyway
// (PATH_MAX), and this bounds what is read into memory.
constexpr uint64_t maxLinkTarget = 4095;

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
    writer_ = std::make_unique<EntryWriter>(root_.get(), archivePath_, umask_, directories_);
    pipeline_ =
        std::make_unique<WritePipeline>(*writer_, pipelineBuffer, pipelineBuffers, pipelineGranule, pipelineQueue);

    linkBuffer_.resize(32 * 1024);
    bool ok = true;
    ZipEntryInfo info;
    bool more = archive->first(error);
    for (; more; more = archive->next(error)) {
        if (!archive->currentInfo(info, error))
            break;
        if (!extractEntry(*archive, info))
            ok = false;
    }
    // Everything is written before the last message and before the folders
    // get their modes and dates.
    pipeline_->finish();
    if (writer_->failed())
        ok = false;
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
        pipeline_->report("refusing entry " + name + ": " + check.refusal);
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
        pipeline_->report(name + ": skipped: encrypted entries are not supported");
        return false;
    }

    switch (attributes.kind) {
    case EntryKind::Directory: {
        WriteOperation folder;
        folder.kind = WriteOperation::Kind::Folder;
        folder.name = name;
        folder.components = std::move(check.path->components);
        folder.permissions = attributes.permissions;
        folder.mtime = attributes.mtime;
        pipeline_->push(std::move(folder));
        return true;
    }
    case EntryKind::Symlink:
        return extractSymlink(archive, info, *check.path, attributes);
    case EntryKind::File:
        break;
    }
    return extractFile(archive, info, *check.path, attributes);
}

bool ZipExtractor::readEntryData(ZipArchive& archive, const ZipEntryInfo& info, const Room& room, const Take& take,
                                 std::string& failure)
{
    const std::string name = quoteName(info.name);
    std::string error;
    if (!archive.openEntry(error)) {
        failure = name + ": cannot read: " + error;
        return false;
    }
    // Whatever goes wrong below, the entry is closed before the next one.
    auto fail = [&](const std::string& message) {
        std::string ignored;
        archive.closeEntry(ignored);
        if (!message.empty())
            failure = name + ": " + message;
        return false;
    };

    uint64_t total = 0;
    for (;;) {
        std::span<char> space = room();
        long count = archive.readEntry(space.data(), static_cast<unsigned>(space.size()), error);
        if (count < 0)
            return fail("cannot read: " + error);
        if (count == 0)
            break;
        if (!take(static_cast<size_t>(count), error))
            return fail(error);
        total += static_cast<uint64_t>(count);
    }
    // minizip checks the CRC only when the whole declared size was read; a
    // compressed stream that ends early must be caught here.
    if (total != info.uncompressedSize)
        return fail("corrupt data: got " + std::to_string(total) + " of " + std::to_string(info.uncompressedSize) +
                    " bytes");
    if (!archive.closeEntry(error)) {
        failure = name + ": " + error;
        return false;
    }
    return true;
}

bool ZipExtractor::extractFile(ZipArchive& archive, const ZipEntryInfo& info, EntryPath& path,
                               const EntryAttributes& attributes)
{
    const uint64_t file = ++files_;
    WriteOperation begin;
    begin.kind = WriteOperation::Kind::BeginFile;
    begin.entry = file;
    begin.name = quoteName(info.name);
    begin.components = std::move(path.components);
    begin.permissions = attributes.permissions;
    begin.mtime = attributes.mtime;
    pipeline_->push(std::move(begin));

    auto room = [this] { return pipeline_->room(); };
    auto take = [this, file](size_t size, std::string&) {
        pipeline_->submitData(file, size);
        // Once its file has failed, the rest of an entry need not be
        // inflated; the writer has said why.
        return !pipeline_->entryFailed(file);
    };
    std::string failure;
    bool complete = readEntryData(archive, info, room, take, failure);

    // An entry whose data failed is dropped, never left under its name; the
    // writer says why, in its place among the other entries' messages.
    WriteOperation end;
    end.kind = WriteOperation::Kind::EndFile;
    end.entry = file;
    end.complete = complete;
    end.failure = std::move(failure);
    pipeline_->push(std::move(end));
    return complete;
}

bool ZipExtractor::extractSymlink(ZipArchive& archive, const ZipEntryInfo& info, EntryPath& path,
                                  const EntryAttributes& attributes)
{
    const std::string name = quoteName(info.name);
    if (info.uncompressedSize == 0 || info.uncompressedSize > maxLinkTarget) {
        pipeline_->report(name + ": symbolic link with an empty or too long target");
        return false;
    }

    std::string target;
    auto room = [this] { return std::span<char>(linkBuffer_); };
    auto take = [this, &target](size_t size, std::string& error) {
        if (target.size() + size > maxLinkTarget) {
            error = "symbolic link target too long";
            return false;
        }
        target.append(linkBuffer_.data(), size);
        return true;
    };
    std::string failure;
    if (!readEntryData(archive, info, room, take, failure)) {
        if (!failure.empty())
            pipeline_->report(std::move(failure));
        return false;
    }
    if (target.find('\0') != std::string::npos) {
        pipeline_->report(name + ": symbolic link target contains a NUL byte");
        return false;
    }

    WriteOperation link;
    link.kind = WriteOperation::Kind::Symlink;
    link.name = name;
    link.components = std::move(path.components);
    link.target = std::move(target);
    link.mtime = attributes.mtime;
    pipeline_->push(std::move(link));
    return true;
}

} // namespace ditto
