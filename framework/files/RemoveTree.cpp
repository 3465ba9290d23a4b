/*
 * Removes a path and, for a folder, everything beneath it, depth first with an explicit stack of
 * levels instead of recursion. Each level holds a folder's path and the names still to handle:
 * names are popped from the back, subfolders are pushed as new levels, and a folder is removed
 * once its names run out. Entries that vanish meanwhile (ENOENT) are skipped, and the first other
 * failure ends the walk with its reason.
 */
#include "RemoveTree.h"

#include "FileReasons.h"
#include "FolderNames.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fw {

std::string RemoveTree(std::string const& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : CannotRemove(path, errno);
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.c_str()) == 0 || errno == ENOENT ? std::string() : CannotRemove(path, errno);

    // Without recursion: trees are as deep as the archive's names.
    struct Level {
        std::string path;
        std::vector<std::string> names;
    };
    std::vector<Level> levels;
    // The level is pushed even when listing fails, but the caller then returns the reason at once.
    auto enter = [&levels](std::string folder, mode_t mode) {
        // A folder the owner may not read or write keeps what it holds: it
        // is opened up first. What it still refuses, the removals report.
        if ((mode & S_IRWXU) != S_IRWXU)
            ::chmod(folder.c_str(), (mode & 07777) | S_IRWXU);
        Level level{std::move(folder), {}};
        int const error = FolderNames(level.path, level.names);
        std::string reason = error != 0 ? CannotRead(level.path, error) : std::string();
        levels.push_back(std::move(level));
        return reason;
    };
    if (std::string reason = enter(path, st.st_mode); !reason.empty())
        return reason;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.names.empty()) {
            if (::rmdir(level.path.c_str()) != 0 && errno != ENOENT)
                return CannotRemove(level.path, errno);
            levels.pop_back();
            continue;
        }
        std::string const child = level.path + "/" + level.names.back();
        level.names.pop_back();
        // lstat, not stat: a link to a folder is unlinked like a file and never entered.
        if (::lstat(child.c_str(), &st) != 0) {
            if (errno == ENOENT)
                continue;
            return CannotRemove(child, errno);
        }
        if (S_ISDIR(st.st_mode)) {
            if (std::string reason = enter(child, st.st_mode); !reason.empty())
                return reason;
        } else if (::unlink(child.c_str()) != 0 && errno != ENOENT) {
            return CannotRemove(child, errno);
        }
    }
    return {};
}

}
