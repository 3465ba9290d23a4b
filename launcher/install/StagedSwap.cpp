#include "StagedSwap.h"

#include "InstallFailure.h"
#include "InstallLeftovers.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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
    try {
        struct stat st;
        if (::lstat((game_ + "/" + bundle_).c_str(), &st) == 0)
            kept_.keep(bundle_);
        // Folders still to merge, relative to both sides ("" is the top).
        std::vector<std::string> folders{""};
        while (!folders.empty()) {
            std::string const folder = std::move(folders.back());
            folders.pop_back();
            for (std::string const& name : FolderNames(staging_ + (folder.empty() ? "" : "/" + folder))) {
                std::string const relative = folder.empty() ? name : folder + "/" + name;
                std::string const from = staging_ + "/" + relative;
                std::string const to = game_ + "/" + relative;
                if (::lstat(to.c_str(), &st) == 0) {
                    if (S_ISDIR(st.st_mode) && IsFolder(from)) {
                        folders.push_back(relative);
                        continue;
                    }
                    kept_.keep(relative);
                }
                if (RenameItem(from, to) != 0)
                    throw InstallFailure{CannotMove(from, errno)};
                added_.push_back(relative);
            }
        }
    } catch (InstallFailure& failure) {
        std::string reason;
        if (!undo(reason)) {
            failure.reason += "\n" + reason;
            failure.gameIntact = false;
        }
        throw;
    }
}

bool StagedSwap::undo(std::string& reason)
{
    for (auto it = added_.rbegin(); it != added_.rend(); ++it)
        RemoveTree(game_ + "/" + *it);
    added_.clear();
    return kept_.putBack(reason);
}

}
