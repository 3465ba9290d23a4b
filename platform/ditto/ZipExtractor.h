#pragma once

#include "DeferredDirectories.h"
#include "EntryAttributes.h"
#include "SafePath.h"
#include "UniqueFd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ditto {

class EntryWriter;
class WritePipeline;
class ZipArchive;
struct ZipEntryInfo;

enum class ExtractResult {
    Complete,            // Every entry was extracted.
    EntriesFailed,       // Some entries were refused or failed; the rest are out.
    ArchiveUnreadable,   // Nothing was written, not even the destination.
    DestinationUnusable, // The destination folder could not be made or opened.
};

// Unpacks a zip archive into a folder without ever writing outside it.
// Each problem is reported on stderr, in archive order whichever thread
// finds it; extraction goes on with the next entry. This thread reads the
// archive, checks names, decodes attributes and inflates; a WritePipeline
// does the file system work behind it, in archive order, and prints the
// messages this thread hands it in their place among its own.
//
// An exception on either thread leaves run(); destroying the extractor
// then waits for the writing thread and removes a file cut short by it.
class ZipExtractor {
public:
    ZipExtractor(std::string archivePath, std::string destination);
    ~ZipExtractor();
    ExtractResult run();

private:
    bool extractEntry(ZipArchive& archive, const ZipEntryInfo& info);
    bool extractFile(ZipArchive& archive, const ZipEntryInfo& info, EntryPath& path,
                     const EntryAttributes& attributes);
    bool extractSymlink(ZipArchive& archive, const ZipEntryInfo& info, EntryPath& path,
                        const EntryAttributes& attributes);
    // Space to inflate the next piece into.
    using Room = std::function<std::span<char>()>;
    // Takes the first `size` bytes of the last room; false stops the entry,
    // reported with `error` unless it is empty.
    using Take = std::function<bool(size_t size, std::string& error)>;
    // Streams the entry's data and checks its size and CRC; false on any
    // failure, with the message to report in `failure` (empty when take
    // stopped without one).
    bool readEntryData(ZipArchive& archive, const ZipEntryInfo& info, const Room& room, const Take& take,
                       std::string& failure);

    std::string archivePath_;
    std::string destination_;
    mode_t umask_ = 022;
    UniqueFd root_;
    DeferredDirectories directories_;
    std::vector<char> linkBuffer_;
    std::unique_ptr<EntryWriter> writer_;
    std::unique_ptr<WritePipeline> pipeline_;
    uint64_t files_ = 0; // numbers the files handed to the pipeline
};

} // namespace ditto
