/*
 * Swaps staged items in using renames only. Each successful rename is logged so that a failure can
 * reverse every one of them, newest first. All installed items are moved aside before any new item
 * moves in, and the aside items are deleted only after every new item is in place.
 */
#include "StagedSwap.h"

#include "InstallLeftovers.h"
#include "InstallNames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace tarnholt {

namespace fs = std::filesystem;

namespace {

struct Move {
    fs::path from, to;
};

bool Rename(fs::path const& from, fs::path const& to, std::vector<Move>& done, std::string& reason)
{
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        // Only renames that succeeded are logged, so Undo never reverses one that did not happen.
        done.push_back({from, to});
        return true;
    }
    reason = "Cannot move " + from.string() + ": " + std::strerror(errno);
    return false;
}

void Undo(std::vector<Move>& done)
{
    for (auto it = done.rbegin(); it != done.rend(); ++it)
        std::rename(it->to.c_str(), it->from.c_str());
    done.clear();
}

}

bool SwapInStaged(std::string const& staging, std::string const& gameFolder, std::string& reason)
{
    std::error_code ec;
    std::vector<std::string> names;
    for (auto it = fs::directory_iterator(staging, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    // A staging folder that cannot be read fails the swap before anything in the game folder
    // moves.
    if (ec) {
        reason = "Cannot read " + staging + ": " + ec.message();
        return false;
    }

    std::vector<Move> done;
    std::vector<fs::path> aside;
    for (std::string const& name : names) {
        fs::path const installed = fs::path(gameFolder) / name;
        struct stat st;
        // Only a confirmed ENOENT means there is nothing to move aside. Any other lstat failure
        // still tries the rename, which then reports the failure.
        if (::lstat(installed.c_str(), &st) != 0 && errno == ENOENT)
            continue;
        fs::path const away = fs::path(gameFolder) / (kAsidePrefix + name);
        if (!Rename(installed, away, done, reason)) {
            Undo(done);
            return false;
        }
        aside.push_back(away);
    }
    for (std::string const& name : names) {
        if (!Rename(fs::path(staging) / name, fs::path(gameFolder) / name, done, reason)) {
            Undo(done);
            return false;
        }
    }
    // Removal failures here are not reported, since the swap has already succeeded; an aside item
    // that stays is removed by the next clean-up, because its original name is taken.
    for (fs::path const& p : aside)
        RemoveTree(p.string());
    return true;
}

}
