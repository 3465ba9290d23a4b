#include "ZipArchive.h"

#include "BufferedArchiveFile.h"
#include "Diagnostics.h"
#include "InflateWorkers.h"
#include "StoredEntry.h"

#include <boost/endian/conversion.hpp>
#include <minizip/unzip.h>

#include <cstdint>
#include <fstream>

namespace ditto {

namespace {

// The longest name and extra field a zip header can hold (16-bit sizes).
constexpr uLong maxFieldSize = 0xffff;

std::string describeStatus(int status)
{
    switch (status) {
    case UNZ_ERRNO:
        return "read error";
    case UNZ_BADZIPFILE:
        return "damaged or unsupported entry";
    case UNZ_CRCERROR:
        return "CRC error";
    case UNZ_PARAMERROR:
    case UNZ_INTERNALERROR:
        return "internal error";
    case Z_DATA_ERROR:
        return "corrupt compressed data";
    case Z_MEM_ERROR:
        return "out of memory";
    case Z_BUF_ERROR:
        return "truncated compressed data";
    default:
        return "zip error " + std::to_string(status);
    }
}

// True when the file is a zip archive with no entries: nothing but the
// end-of-central-directory record (and its comment). minizip cannot open
// such a file, since it takes a record found at offset 0 for "not found".
bool isEmptyArchive(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char record[22];
    if (!in.read(reinterpret_cast<char*>(record), sizeof record))
        return false;
    auto le16 = [&](int at) { return boost::endian::load_little_u16(record + at); };
    auto le32 = [&](int at) { return boost::endian::load_little_u32(record + at); };
    if (le32(0) != 0x06054b50 || le16(4) != 0 || le16(6) != 0 || le16(8) != 0 || le16(10) != 0 ||
        le32(12) != 0 || le32(16) != 0)
        return false;
    // The comment must fill the rest of the file exactly.
    in.seekg(0, std::ios::end);
    return static_cast<std::streamoff>(in.tellg()) == static_cast<std::streamoff>(sizeof record) + le16(20);
}

} // namespace

std::unique_ptr<ZipArchive> ZipArchive::open(const std::string& path, std::string& error)
{
    unzFile handle = zarvel::OpenBufferedArchive(path.c_str());
    if (!handle) {
        if (isEmptyArchive(path))
            return std::unique_ptr<ZipArchive>(new ZipArchive(nullptr));
        error = "cannot open archive (missing, unreadable, or not a zip archive)";
        return nullptr;
    }
    std::unique_ptr<ZipArchive> archive(new ZipArchive(handle));

    // Reading every header now keeps a damaged directory from being found
    // half-way through, after other entries were already written.
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(handle, &global) != UNZ_OK) {
        error = "cannot read the archive's central directory";
        return nullptr;
    }
    ZipEntryInfo info;
    uint64_t count = 0;
    for (bool more = archive->first(error); more; more = archive->next(error)) {
        if (!archive->currentInfo(info, error))
            break;
        ++count;
    }
    if (!error.empty() || count != global.number_entry) {
        error = "damaged central directory: " + (error.empty() ? std::string("entry count mismatch") : error);
        return nullptr;
    }
    return archive;
}

ZipArchive::ZipArchive(void* handle) : handle_(handle) {}

ZipArchive::~ZipArchive()
{
    if (!handle_)
        return;
    if (entryOpen_)
        unzCloseCurrentFile(handle_);
    unzClose(handle_);
}

bool ZipArchive::step(int status, std::string& error)
{
    error.clear();
    if (status == UNZ_OK)
        return true;
    if (status != UNZ_END_OF_LIST_OF_FILE)
        error = describeStatus(status);
    return false;
}

bool ZipArchive::first(std::string& error)
{
    return step(handle_ ? unzGoToFirstFile(handle_) : UNZ_END_OF_LIST_OF_FILE, error);
}

bool ZipArchive::next(std::string& error)
{
    return step(handle_ ? unzGoToNextFile(handle_) : UNZ_END_OF_LIST_OF_FILE, error);
}

bool ZipArchive::currentInfo(ZipEntryInfo& info, std::string& error)
{
    unz_file_info64 raw{};
    nameBuffer_.resize(maxFieldSize + 1);
    extraBuffer_.resize(maxFieldSize);
    int status = unzGetCurrentFileInfo64(handle_, &raw, nameBuffer_.data(), nameBuffer_.size(), extraBuffer_.data(),
                                         extraBuffer_.size(), nullptr, 0);
    if (status != UNZ_OK) {
        error = describeStatus(status);
        return false;
    }
    info.name.assign(nameBuffer_.data(), raw.size_filename);
    info.extraField.assign(extraBuffer_.begin(), extraBuffer_.begin() + raw.size_file_extra);
    info.versionMadeBy = static_cast<uint16_t>(raw.version);
    info.generalFlags = static_cast<uint16_t>(raw.flag);
    info.dosDateTime = static_cast<uint32_t>(raw.dosDate);
    info.externalAttributes = static_cast<uint32_t>(raw.external_fa);
    info.uncompressedSize = raw.uncompressed_size;
    return true;
}

bool ZipArchive::openEntry(std::string& error)
{
    stored_.reset();
    int method = -1;
    int level = 0;
    int status = unzOpenCurrentFile2(handle_, &method, &level, 0);
    if (status != UNZ_OK) {
        error = describeStatus(status);
        return false;
    }
    entryOpen_ = true;
    if (method == 0)
        stored_ = zarvel::StoredEntry::For(handle_);
    return true;
}

long ZipArchive::readEntry(void* buffer, unsigned size, std::string& error)
{
    int count = stored_ ? stored_->Read(static_cast<unsigned char*>(buffer), size)
                        : unzReadCurrentFile(handle_, buffer, size);
    if (count < 0) {
        error = describeStatus(count);
        return -1;
    }
    return count;
}

bool ZipArchive::closeEntry(std::string& error)
{
    entryOpen_ = false;
    int status = stored_ ? stored_->Close() : unzCloseCurrentFile(handle_);
    stored_.reset();
    if (status != UNZ_OK) {
        error = describeStatus(status);
        return false;
    }
    return true;
}

bool ZipArchive::readEntryData(const std::string& entryName, uint64_t size, const Room& room, const Take& take,
                               std::string& failure)
{
    const std::string name = quoteName(entryName);
    std::string error;
    if (!openEntry(error)) {
        failure = name + ": cannot read: " + error;
        return false;
    }
    // Whatever goes wrong below, the entry is closed before the next one.
    auto fail = [&](const std::string& message) {
        std::string ignored;
        closeEntry(ignored);
        if (!message.empty())
            failure = name + ": " + message;
        return false;
    };

    uint64_t total = 0;
    for (;;) {
        std::span<char> space = room();
        long count = readEntry(space.data(), static_cast<unsigned>(space.size()), error);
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
    if (total != size)
        return fail("corrupt data: got " + std::to_string(total) + " of " + std::to_string(size) + " bytes");
    if (!closeEntry(error)) {
        failure = name + ": " + error;
        return false;
    }
    return true;
}

std::string InflateFailure(const zarvel::InflateJob& job)
{
    using Stage = zarvel::InflateJob::Stage;
    if (job.stop || job.whole())
        return {};
    switch (job.stage) {
    case Stage::Open:
        return "cannot read: " + describeStatus(job.status);
    case Stage::Read:
        // Without a status it was stopped, and has nothing to say.
        return job.status < 0 ? "cannot read: " + describeStatus(job.status) : std::string();
    case Stage::Close:
        break;
    }
    // minizip checks the CRC only when the whole declared size was read; a
    // compressed stream that ends early must be caught here.
    if (job.read != job.size)
        return "corrupt data: got " + std::to_string(job.read) + " of " + std::to_string(job.size) + " bytes";
    return describeStatus(job.status);
}

} // namespace ditto
