/*
 * Clears a killed install from the game folder in two passes. The first looks only at top-level
 * entries: an aside item goes back under its own name when that name is free and is removed
 * otherwise, and staging folders are removed. The second pass walks the whole tree and deletes
 * half-written files by name. Each pass collects its paths before changing anything, so nothing
 * moves while its iterator is walking.
 */
#include "InstallLeftovers.h"

#include "InstallNames.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace tarnholt {

namespace fs = std::filesystem;

namespace {

bool IsHalfWrittenFile(std::string const& name)
{
    // Part files are matched by prefix alone; the other kind needs both the ".ditto-" start and
    // the ".tmp" end.
    return name.starts_with(kPartPrefix) || (name.starts_with(".ditto-") && name.ends_with(".tmp"));
}

}

void RemoveTree(std::string const& path)
{
    std::error_code ec;
    // symlink_status sees a link as a link, so a link to a folder skips the permission pass and
    // remove_all removes only the link.
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        // Removing an entry needs write access to the folder holding it, so each folder gets owner
        // rights first. The walk stops at its first error, and remove_all still tries whatever it
        // can.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code statError;
            // Links to folders get no permission change, so nothing outside the tree is touched.
            if (it->is_directory(statError) && !it->is_symlink(statError))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, statError);
        }
    }
    fs::remove_all(path, ec);
}

void CleanUpLeftovers(std::string const& gameFolder)
{
    std::error_code ec;
    std::vector<fs::path> top;
    for (auto it = fs::directory_iterator(gameFolder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        top.push_back(it->path());

    for (fs::path const& p : top) {
        std::string const name = p.filename().string();
        if (name.starts_with(kAsidePrefix)) {
            // Stripping the prefix gives the name the item had when it was installed.
            fs::path const original = p.parent_path() / name.substr(sizeof kAsidePrefix - 1);
            struct stat st;
            // Only a confirmed ENOENT counts as missing. Any other lstat failure leaves the
            // original name alone, and the aside item is removed.
            bool const missing = ::lstat(original.c_str(), &st) != 0 && errno == ENOENT;
            // Killed between moving the installed item aside and renaming
            // the new one in: the installed one goes back.
            if (missing && std::rename(p.c_str(), original.c_str()) == 0)
                continue;
            // Reached when the original name is taken, meaning the new item got in, or when
            // renaming the aside item back failed.
            RemoveTree(p.string());
        } else if (name.starts_with(kStagingPrefix)) {
            RemoveTree(p.string());
        }
    }

    std::vector<fs::path> halfWritten;
    for (auto it = fs::recursive_directory_iterator(gameFolder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code statError;
        if (!it->is_directory(statError) && IsHalfWrittenFile(it->path().filename().string()))
            halfWritten.push_back(it->path());
    }
    // Removal errors are ignored, so a file that cannot be removed stays.
    for (fs::path const& p : halfWritten)
        fs::remove(p, ec);
}

}
