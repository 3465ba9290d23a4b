#pragma once

#include <sys/types.h>
#include <time.h>

#include <map>
#include <string>
#include <vector>

namespace ditto {

// Folder modes and dates recorded while extracting and applied at the end:
// writing into a folder changes its date, and a read-only mode would block
// the entries that still go into it.
class DeferredDirectories {
public:
    // A later record for the same folder replaces the earlier one, as a
    // later entry would on disk.
    void record(const std::vector<std::string>& components, mode_t permissions, timespec mtime);

    // Applies the records, deepest folders first so no folder is locked
    // before its subfolders are done. Reaches each folder again without
    // following links. Returns false if any could not be applied (reported).
    bool apply(int rootFd) const;

private:
    struct Record {
        std::vector<std::string> components;
        mode_t permissions;
        timespec mtime;
    };
    std::map<std::string, Record> records_;
};

} // namespace ditto
