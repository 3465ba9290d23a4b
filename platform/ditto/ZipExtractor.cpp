#include "ZipExtractor.h"

#include "BufferedArchiveFile.h"
#include "Diagnostics.h"
#include "EntryWriter.h"
#include "InflateWorkers.h"
#include "WriteOperation.h"
#include "WritePipeline.h"
#include "ZipArchive.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ditto {

namespace {

// Each worker inflates into a few buffers of this size that go round between
// it and the writing thread: bounded memory however large an entry, and
// room for a whole entry of the usual sizes, so a worker seldom waits for
// the writer before it takes the next. Multiples of the write size, so a
// large file's writes start at its multiples.
constexpr size_t inflateBuffer = 128 * 1024;
constexpr size_t inflateBuffers = 4;
// One thread writes everything: past four workers it is what everyone waits
// for, on half-deflated archives too (measured with 1, 2, 4 and 8 on eight
// cores), and more only add threads and buffers.
constexpr unsigned mostWorkers = 4;
// Operations queued before the reading thread waits.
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
    workers_ = std::make_unique<zarvel::InflateWorkers>(
        workerArchivePath(), std::clamp(std::thread::hardware_concurrency(), 1u, mostWorkers), inflateBuffer,
        inflateBuffers, zarvel::kArchiveWindowSize);
    pipeline_ = std::make_unique<WritePipeline>(*writer_, *workers_, pipelineQueue);

    linkBuffer_.resize(32 * 1024);
    bool ok = true;
    ZipEntryInfo info;
    bool more = archive->first(error);
    for (entryIndex_ = 0; more; more = archive->next(error), ++entryIndex_) {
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

std::string ZipExtractor::workerArchivePath()
{
    // The workers open the archive after entries were written, which may
    // have replaced a link on the way to it: through a descriptor taken now
    // they read the file this thread checked, whatever its path names then.
    archiveFd_.reset(::open(archivePath_.c_str(), O_RDONLY | O_CLOEXEC));
    if (archiveFd_.valid() && ::access("/proc/self/fd", X_OK) == 0)
        return "/proc/self/fd/" + std::to_string(archiveFd_.get());
    return archivePath_;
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
    return extractFile(info, *check.path, attributes);
}

bool ZipExtractor::extractFile(const ZipEntryInfo& info, EntryPath& path, const EntryAttributes& attributes)
{
    auto job = std::make_shared<zarvel::InflateJob>();
    job->index = entryIndex_;
    job->size = info.uncompressedSize;
    workers_->submit(job);

    WriteOperation file;
    file.kind = WriteOperation::Kind::File;
    file.name = quoteName(info.name);
    file.components = std::move(path.components);
    file.permissions = attributes.permissions;
    file.mtime = attributes.mtime;
    file.job = std::move(job);
    pipeline_->push(std::move(file));
    // Whether it fails is known to the writer, behind: run() asks it.
    return true;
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
    if (!archive.readEntryData(info.name, info.uncompressedSize, room, take, failure)) {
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
