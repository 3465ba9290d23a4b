#include "InstallLeftovers.h"

#include "InstallFailure.h"
#include "InstallNames.h"
#include "KeptAside.h"
#include "UpdateLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnholt {

namespace {

void Add(std::string& reasons, std::string const& reason)
{
    if (!reason.empty())
        reasons += (reasons.empty() ? "" : "\n") + reason;
}

// The top of the game folder: kept items back (or gone, when their install
// was recorded), the rest of a cut-short install gone.
Leftovers PutRight(std::string const& gameFolder, int16_t recordedVersion)
{
    Leftovers result;
    std::vector<std::string> names;
    if (int const error = FolderNames(gameFolder, names)) {
        result.notPutBack = CannotRead(gameFolder, error);
        return result;
    }
    for (std::string const& name : names) {
        std::string const path = gameFolder + "/" + name;
        if (name == kKeptName) {
            std::string reason;
            if (!KeptAside(gameFolder).resolve(recordedVersion, reason))
                Add(result.notPutBack, reason);
        } else if (name.starts_with(kAsidePrefix)) {
            // An earlier launcher's swap, killed between moving the installed
            // item aside and renaming the new one in: it goes back. When the
            // new one is in place, the swap was complete.
            std::string const original = gameFolder + "/" + name.substr(sizeof kAsidePrefix - 1);
            struct stat st;
            if (::lstat(original.c_str(), &st) != 0) {
                if (errno != ENOENT || std::rename(path.c_str(), original.c_str()) != 0)
                    Add(result.notPutBack, CannotMove(path, errno));
                continue;
            }
            Add(result.notRemoved, RemoveTree(path));
        } else if (name.starts_with(kDonePrefix) || name.starts_with(kStagingPrefix)
                   || name.starts_with(kPartPrefix)) {
            // Committed, or never part of the game: a staging folder holds
            // whatever ditto left half-written.
            Add(result.notRemoved, RemoveTree(path));
        }
    }
    return result;
}

}

int FolderNames(std::string const& folder, std::vector<std::string>& names)
{
    names.clear();
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return errno;
    int error = 0;
    for (;;) {
        // The end and a failed read look alike but for errno.
        errno = 0;
        dirent const* e = ::readdir(d);
        if (!e) {
            error = errno;
            break;
        }
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    if (::closedir(d) != 0 && error == 0)
        error = errno;
    if (error != 0)
        names.clear();
    return error;
}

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

Leftovers CleanUpLeftovers(std::string const& gameFolder, int16_t recordedVersion)
{
    return PutRight(gameFolder, recordedVersion);
}

std::string PutBackBeforeLaunch(std::string const& gameFolder, int16_t recordedVersion)
{
    std::vector<std::string> names;
    if (int const error = FolderNames(gameFolder, names))
        return error == ENOENT ? std::string() : CannotRead(gameFolder, error);
    bool found = false;
    for (std::string const& name : names)
        found = found || (name.starts_with(kInstallPrefix) && name != kUpdateLockName);
    if (!found)
        return {};
    // Kept items of a launcher that is still installing are its own, and
    // without the lock there is no telling whether one is.
    UpdateLock lock(gameFolder + "/" + kUpdateLockName);
    if (!lock.taken())
        return {};
    // What else a killed run left goes too: the game folder is then as its
    // recorded version has it. What cannot go now, the next install removes.
    return PutRight(gameFolder, recordedVersion).notPutBack;
}

}
