#pragma once

#include "DeferredDirectories.h"
#include "EntryAttributes.h"
#include "SafePath.h"
#include "UniqueFd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zarvel {
class InflateWorkers;
}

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
// archive's directory, checks names and decodes attributes; workers
// inflate the files' data, several entries at once; a WritePipeline does
// the file system work, in archive order, and prints the messages this
// thread hands it in their place among its own.
//
// An exception on any thread leaves run(); destroying the extractor then
// waits for the writing thread, removes a file cut short by it and stops
// the workers.
class ZipExtractor {
public:
    ZipExtractor(std::string archivePath, std::string destination);
    ~ZipExtractor();
    ExtractResult run();

private:
    bool extractEntry(ZipArchive& archive, const ZipEntryInfo& info);
    // The path the pool's workers open the archive by.
    std::string workerArchivePath();
    bool extractFile(const ZipEntryInfo& info, EntryPath& path, const EntryAttributes& attributes);
    bool extractSymlink(ZipArchive& archive, const ZipEntryInfo& info, EntryPath& path,
                        const EntryAttributes& attributes);

    std::string archivePath_;
    std::string destination_;
    mode_t umask_ = 022;
    base::UniqueFd root_;
    base::UniqueFd archiveFd_; // the archive as this thread opened it, for the workers
    DeferredDirectories directories_;
    std::vector<char> linkBuffer_;
    std::unique_ptr<EntryWriter> writer_;
    // Outlive the pipeline, whose writing thread takes their data.
    std::unique_ptr<zarvel::InflateWorkers> workers_;
    std::unique_ptr<WritePipeline> pipeline_;
    uint64_t entryIndex_ = 0; // of the entry being read, in the central directory
};

} // namespace ditto
