#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zarvel {
class StoredEntry;
struct InflateJob;
}

namespace ditto {

// What the central directory says about one entry.
struct ZipEntryInfo {
    std::string name; // Raw bytes of the stored name.
    uint16_t versionMadeBy = 0;
    uint16_t generalFlags = 0;
    uint32_t dosDateTime = 0;
    uint32_t externalAttributes = 0;
    uint64_t uncompressedSize = 0;
    std::vector<unsigned char> extraField;
};

// Why an entry inflated on a worker is not whole, as readEntryData would
// say it: empty when it is, or when its taker stopped it.
std::string InflateFailure(const zarvel::InflateJob& job);

// A zip archive read through minizip: walks the central directory and
// streams the current entry's data.
class ZipArchive {
public:
    // Opens the archive and reads its whole central directory once, so an
    // archive that is not a zip or is truncated is known before anything
    // is written. Returns null and sets `error` when it cannot be read.
    static std::unique_ptr<ZipArchive> open(const std::string& path, std::string& error);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Moves to the first or next entry: true when there is one; at the end
    // or on an error false, with `error` set only on an error.
    bool first(std::string& error);
    bool next(std::string& error);
    bool currentInfo(ZipEntryInfo& info, std::string& error);

    // Streams the current entry: openEntry, readEntry until it returns 0,
    // then closeEntry, which checks the CRC of what was read. readEntry
    // returns the byte count, 0 at the end, or -1 with `error` set.
    bool openEntry(std::string& error);
    long readEntry(void* buffer, unsigned size, std::string& error);
    bool closeEntry(std::string& error);

    // Space to inflate the next piece into.
    using Room = std::function<std::span<char>()>;
    // Takes the first `size` bytes of the last room; false stops the entry,
    // reported with `error` unless it is empty.
    using Take = std::function<bool(size_t size, std::string& error)>;
    // Streams the current entry's data (named `name`, `size` bytes
    // uncompressed) and checks its size and CRC; false on any failure, with
    // the message to report in `failure` (empty when take stopped without
    // one).
    bool readEntryData(const std::string& name, uint64_t size, const Room& room, const Take& take,
                       std::string& failure);

private:
    explicit ZipArchive(void* handle);
    bool step(int status, std::string& error);

    // unzFile, kept opaque so minizip stays out of this header; null for an
    // archive with no entries, which minizip cannot open.
    void* handle_;
    bool entryOpen_ = false;
    // The open entry's reader when it is stored; minizip reads the others.
    std::unique_ptr<zarvel::StoredEntry> stored_;
    // Room for the longest name and extra field a header can hold, kept
    // across entries rather than allocated for each one.
    std::vector<char> nameBuffer_;
    std::vector<unsigned char> extraBuffer_;
};

} // namespace ditto
