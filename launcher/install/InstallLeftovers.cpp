#include "InstallLeftovers.h"

#include "FolderNames.h"
#include "InstallFailure.h"
#include "InstallNames.h"
#include "KeptAside.h"
#include "RemoveTree.h"
#include "UpdateLock.h"

#include <cerrno>
#include <cstdio>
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
    if (int const error = fw::FolderNames(gameFolder, names)) {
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
            Add(result.notRemoved, fw::RemoveTree(path));
        } else if (name.starts_with(kDonePrefix) || name.starts_with(kStagingPrefix)
                   || name.starts_with(kPartPrefix)) {
            // Committed, or never part of the game: a staging folder holds
            // whatever ditto left half-written.
            Add(result.notRemoved, fw::RemoveTree(path));
        }
    }
    return result;
}

}

Leftovers CleanUpLeftovers(std::string const& gameFolder, int16_t recordedVersion)
{
    return PutRight(gameFolder, recordedVersion);
}

std::string PutBackBeforeLaunch(std::string const& gameFolder, int16_t recordedVersion)
{
    std::vector<std::string> names;
    if (int const error = fw::FolderNames(gameFolder, names))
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
