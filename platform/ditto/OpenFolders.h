#pragma once

#include "SafePath.h"
#include "UniqueFd.h"

#include <span>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ditto {

// The chain of folders below the destination that the last entry went
// through, each kept open. Archives list a folder's items together, so the
// next entry usually needs no lookup at all, and one in a neighbouring
// folder only opens the components that differ: no walk from the
// destination and no mkdir of folders that exist. Each folder is opened
// with O_NOFOLLOW|O_DIRECTORY as in openDirectoryBeneath, so no link is ever
// followed, and an open descriptor keeps naming the folder it was checked
// as.
class OpenFolders {
public:
    explicit OpenFolders(int rootFd) : rootFd_(rootFd) {}

    // The folder `components` names below the destination, created when
    // missing and `create` is set. The descriptor stays owned here and is
    // valid until the next call; -1 on failure, described in `failure`.
    int open(std::span<const std::string> components, bool create, DirectoryWalk& failure);

    // The identity of the folder the last successful open returned (the
    // destination itself for no components).
    dev_t device() const { return depth_ == 0 ? rootDevice_ : levels_[depth_ - 1].device; }
    ino_t inode() const { return depth_ == 0 ? rootInode_ : levels_[depth_ - 1].inode; }

private:
    struct Level {
        std::string name;
        base::UniqueFd fd;
        dev_t device = 0;
        ino_t inode = 0;
    };
    bool openLevel(size_t index, const std::string& name, bool create, int& error);

    int rootFd_;
    bool rootKnown_ = false;
    dev_t rootDevice_ = 0;
    ino_t rootInode_ = 0;
    std::vector<Level> levels_;
    size_t depth_ = 0; // levels_ holds open folders up to here
};

} // namespace ditto
