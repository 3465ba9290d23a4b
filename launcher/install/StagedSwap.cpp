/*
 * Moves a staged tree into the game folder by renames, keeping aside through KeptAside whatever it
 * replaces and recording each new item before it moves. The bundle is kept aside first. The rest
 * is walked with a stack of folders, descending only where both sides hold a folder.
 */
#include "StagedSwap.h"

#include "FolderNames.h"
#include "InstallFailure.h"
#include "RenameItem.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace tarnholt {

namespace {

bool IsFolder(std::string const& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}

StagedSwap::StagedSwap(std::string staging, std::string gameFolder, std::string bundleName, KeptAside& kept)
    : staging_(std::move(staging))
    , game_(std::move(gameFolder))
    , bundle_(std::move(bundleName))
    , kept_(kept)
{
}

void StagedSwap::swapIn()
{
    struct stat st;
    // Kept first, so the walk finds no bundle on the game side and renames the staged one in
    // whole.
    if (::lstat((game_ + "/" + bundle_).c_str(), &st) == 0)
        kept_.keep(bundle_);
    else if (errno != ENOENT)
        throw InstallFailure{CannotMove(game_ + "/" + bundle_, errno)};
    // Folders still to merge, relative to both sides ("" is the top).
    std::vector<std::string> folders{""};
    std::vector<std::string> names;
    while (!folders.empty()) {
        std::string const folder = std::move(folders.back());
        folders.pop_back();
        std::string const staged = staging_ + (folder.empty() ? "" : "/" + folder);
        if (int const error = fw::FolderNames(staged, names))
            throw InstallFailure{CannotRead(staged, error)};
        for (std::string const& name : names) {
            std::string const relative = folder.empty() ? name : folder + "/" + name;
            std::string const from = staging_ + "/" + relative;
            std::string const to = game_ + "/" + relative;
            if (::lstat(to.c_str(), &st) == 0) {
                // Only a folder over a folder merges; a file over a folder, or a folder over a
                // file, is kept aside whole and replaced.
                if (S_ISDIR(st.st_mode) && IsFolder(from)) {
                    folders.push_back(relative);
                    continue;
                }
                kept_.keep(relative);
            } else if (errno == ENOENT) {
                // Recorded before the rename, so a run killed between the two still knows to
                // remove the item.
                kept_.adding(relative);
            } else {
                throw InstallFailure{CannotMove(to, errno)};
            }
            if (fw::RenameItem(from, to) != 0)
                throw InstallFailure{CannotMove(from, errno)};
        }
    }
}

bool StagedSwap::undo(std::string& reason)
{
    return kept_.putBack(reason);
}

}
