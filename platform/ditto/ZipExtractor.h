#pragma once

#include "DeferredDirectories.h"
#include "EntryAttributes.h"
#include "OpenFolders.h"
#include "SafePath.h"

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace ditto {

class WriteBehind;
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
    ~ZipExtractor();
    ExtractResult run();

private:
    bool extractEntry(ZipArchive& archive, const ZipEntryInfo& info);
    bool extractDirectory(const std::string& name, const EntryPath& path, const EntryAttributes& attributes);
    bool extractFile(ZipArchive& archive, const ZipEntryInfo& info, const EntryPath& path,
                     const EntryAttributes& attributes);
    bool extractSymlink(ZipArchive& archive, const ZipEntryInfo& info, const EntryPath& path,
                        const EntryAttributes& attributes);
    // Opens the folder that will hold the entry, creating missing folders.
    // `parent` stays owned by folders_ and is valid until its next open.
    // With `checkArchive`, an entry whose name holds the archive is refused.
    bool openParent(const std::string& name, const EntryPath& path, int& parent, bool checkArchive);
    // Reports and returns true when the entry's name in `parent` is a name
    // of the archive being read.
    bool replacesArchive(const std::string& name, const EntryPath& path, int parent);
    // Whether the folder folders_ opened last may hold a name of the
    // archive, which then has to be looked for before an entry replaces it.
    bool mayHoldArchive() const;
    // Takes one chunk of entry data; false with `error` set stops the entry.
    using DataSink = std::function<bool(const char* data, size_t size, std::string& error)>;
    // Streams the entry's data in chunks to `sink` and checks its size and
    // CRC; reports and returns false on any failure.
    bool readEntryData(ZipArchive& archive, const ZipEntryInfo& info, const DataSink& sink);
    // The same, with the data written to `fd` through `behind` instead of
    // going to `sink` (when `behind` is not null).
    bool readEntryData(ZipArchive& archive, const ZipEntryInfo& info, const DataSink& sink, WriteBehind* behind,
                       int fd);

    std::string archivePath_;
    // The archive's identity: no entry may replace the file being read.
    struct stat archiveStat_ {};
    bool archiveStatKnown_ = false;
    struct stat archiveFolderStat_ {};
    bool archiveFolderKnown_ = false;
    std::string destination_;
    mode_t umask_ = 022;
    UniqueFd root_;
    std::unique_ptr<OpenFolders> folders_;
    DeferredDirectories directories_;
    std::vector<char> buffer_;
    std::unique_ptr<WriteBehind> writeBehind_; // made for the first large file
};

} // namespace ditto
