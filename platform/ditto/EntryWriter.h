#pragma once

#include "DeferredDirectories.h"
#include "OpenFolders.h"
#include "StagedEntry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ditto {

// Everything an extraction does to the file system below the destination,
// one entry after the other in archive order: folders, files fed in pieces,
// symbolic links. Nothing is ever written outside the destination, and no
// entry replaces the archive being read. Each failure is reported on stderr
// as it is met and fails that entry only. One thread at a time uses it.
class EntryWriter {
public:
    // `rootFd` is the open destination; folder modes and dates go to
    // `directories`, to be applied once everything is written.
    EntryWriter(int rootFd, const std::string& archivePath, mode_t umask, DeferredDirectories& directories);
    ~EntryWriter();
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    void makeFolder(const std::string& name, const std::vector<std::string>& components, mode_t permissions,
                    timespec mtime);
    // Starts a file; false (reported) when it cannot be made, and then
    // writeFile and endFile ignore it.
    bool beginFile(const std::string& name, const std::vector<std::string>& components, mode_t permissions,
                   timespec mtime);
    // Appends to the file begun last; false once it has failed.
    bool writeFile(const char* data, size_t size);
    // A complete file gets its mode and date and is put under its name; an
    // incomplete one is removed, so no name holds a broken file once the run
    // ends, and `failure` is reported unless writing the file had failed
    // already: one message for an entry, as when reading stopped at the
    // first fault. A killed ditto removes nothing: a file whose name nothing
    // held is written under that name at once and stays there half-written,
    // beside any temporaries. Only a destination that is swapped in whole
    // after ditto succeeds is safe from that.
    void endFile(bool complete, const std::string& failure);
    void makeSymlink(const std::string& name, const std::vector<std::string>& components, const std::string& target,
                     timespec mtime);

    // Whether any entry failed here.
    bool failed() const { return failed_; }

private:
    // Opens the folder that will hold the entry, creating missing folders;
    // with `checkArchive`, an entry whose name holds the archive is refused.
    // The descriptor stays owned by folders_ and is valid until its next open.
    bool openParent(const std::string& name, const std::vector<std::string>& components, int& parent,
                    bool checkArchive);
    // Reports and returns true when `leaf` in `parent` is a name of the
    // archive being read.
    bool replacesArchive(const std::string& name, const std::string& leaf, int parent);
    // Whether the folder folders_ opened last may hold a name of the
    // archive, which then has to be looked for before an entry replaces it.
    bool mayHoldArchive() const;
    bool fail(const std::string& message);
    void dropFile();

    OpenFolders folders_;
    DeferredDirectories& directories_;
    mode_t umask_;
    // The archive's identity: no entry may replace the file being read.
    struct stat archiveStat_ {};
    bool archiveStatKnown_ = false;
    struct stat archiveFolderStat_ {};
    bool archiveFolderKnown_ = false;

    // The file begun last, while it is being written.
    std::unique_ptr<StagedEntry> file_;
    std::string fileName_;
    std::string fileLeaf_;
    mode_t filePermissions_ = 0;
    bool fileModeSet_ = false;
    timespec fileMtime_{};
    uint64_t fileOffset_ = 0;

    bool failed_ = false;
};

} // namespace ditto
