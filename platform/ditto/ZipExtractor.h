#pragma once

#include "DeferredDirectories.h"
#include "EntryAttributes.h"
#include "SafePath.h"

#include <functional>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace ditto {

class ZipArchive;
struct ZipEntryInfo;

enum class ExtractResult {
    Complete,            // Every entry was extracted.
    EntriesFailed,       // Some entries were refused or failed; the rest are out.
    ArchiveUnreadable,   // Nothing was written, not even the destination.
    DestinationUnusable, // The destination folder could not be made or opened.
};

// Unpacks a zip archive into a folder without ever writing outside it.
// Each problem is reported on stderr as it is met; extraction goes on with
// the next entry.
class ZipExtractor {
public:
    ZipExtractor(std::string archivePath, std::string destination);
    ExtractResult run();

private:
    bool extractEntry(ZipArchive& archive, const ZipEntryInfo& info);
    bool extractDirectory(const std::string& name, const EntryPath& path, const EntryAttributes& attributes);
    bool extractFile(ZipArchive& archive, const ZipEntryInfo& info, const EntryPath& path,
                     const EntryAttributes& attributes);
    bool extractSymlink(ZipArchive& archive, const ZipEntryInfo& info, const EntryPath& path,
                        const EntryAttributes& attributes);
    // Opens the folder that will hold the entry, creating missing folders.
    bool openParent(const std::string& name, const EntryPath& path, UniqueFd& parent);
    // Takes one chunk of entry data; false with `error` set stops the entry.
    using DataSink = std::function<bool(const char* data, size_t size, std::string& error)>;
    // Streams the entry's data in chunks to `sink` and checks its size and
    // CRC; reports and returns false on any failure.
    bool readEntryData(ZipArchive& archive, const ZipEntryInfo& info, const DataSink& sink);

    std::string archivePath_;
    // The archive's identity: no entry may replace the file being read.
    struct stat archiveStat_ {};
    bool archiveStatKnown_ = false;
    std::string destination_;
    UniqueFd root_;
    DeferredDirectories directories_;
    std::vector<char> buffer_;
};

} // namespace ditto
