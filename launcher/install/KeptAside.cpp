#include "KeptAside.h"

#include "InstallFailure.h"
#include "InstallLeftovers.h"
#include "InstallNames.h"
#include "SyncFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarnholt {

namespace {

bool IsFolder(struct stat const& st) { return S_ISDIR(st.st_mode); }

// Puts the items of the kept folder `kept` back into the game's folder
// `game`, without recursion: kept trees are as deep as the archive's names.
bool PutBackTree(std::string const& kept, std::string const& game, std::string& reason)
{
    struct Level {
        std::string kept, game;
        std::vector<std::string> names;
    };
    bool ok = true;
    std::vector<Level> levels;
    levels.push_back({kept, game, FolderNames(kept)});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.names.empty()) {
            // Empty once everything in it went back; what could not go back
            // keeps it.
            ::rmdir(level.kept.c_str());
            levels.pop_back();
            continue;
        }
        std::string const name = std::move(level.names.back());
        level.names.pop_back();
        std::string const from = level.kept + "/" + name;
        std::string const to = level.game + "/" + name;
        struct stat keptStat, gameStat;
        if (::lstat(from.c_str(), &keptStat) != 0)
            continue;
        bool const standing = ::lstat(to.c_str(), &gameStat) == 0;
        if (standing && IsFolder(keptStat) && IsFolder(gameStat)) {
            levels.push_back({from, to, FolderNames(from)});
            continue;
        }
        // What the install put in its place goes; the kept item takes it.
        if (standing)
            RemoveTree(to);
        if (RenameItem(from, to) != 0) {
            if (ok)
                reason = CannotMove(from, errno);
            ok = false;
        }
    }
    return ok;
}

}

int RenameItem(std::string const& from, std::string const& to)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    // A folder's ".." changes with its parent, and that takes write access
    // to the folder itself.
    struct stat st;
    if (errno != EACCES || ::lstat(from.c_str(), &st) != 0 || !IsFolder(st) || (st.st_mode & S_IWUSR))
        return -1;
    if (::chmod(from.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
        errno = EACCES;
        return -1;
    }
    int const r = std::rename(from.c_str(), to.c_str());
    int const error = errno;
    ::chmod((r == 0 ? to : from).c_str(), st.st_mode & 07777);
    errno = error;
    return r;
}

KeptAside::KeptAside(std::string gameFolder)
    : game_(std::move(gameFolder))
    , tree_(game_ + "/" + kKeptName)
{
}

void KeptAside::makeFolders(std::string_view folder)
{
    if (kept_ == 0 && ::mkdir(tree_.c_str(), 0700) != 0 && errno != EEXIST)
        throw InstallFailure{CannotWrite(tree_, errno)};
    if (folder.empty() || folder == madeFolder_)
        return;
    for (size_t end = 0; end != std::string_view::npos;) {
        end = folder.find('/', end + 1);
        std::string const path = tree_ + "/" + std::string(folder.substr(0, end));
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            throw InstallFailure{CannotWrite(path, errno)};
    }
    madeFolder_ = folder;
}

void KeptAside::keepEmptied(std::string_view relative, unsigned mode)
{
    makeFolders(relative);
    std::string const path = tree_ + "/" + std::string(relative);
    if (::chmod(path.c_str(), mode & 07777) != 0)
        throw InstallFailure{CannotWrite(path, errno)};
    // Nothing may be made in it any more.
    madeFolder_.clear();
    ++kept_;
}

void KeptAside::keep(std::string_view relative)
{
    size_t const slash = relative.rfind('/');
    makeFolders(slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash));
    std::string const from = game_ + "/" + std::string(relative);
    if (RenameItem(from, tree_ + "/" + std::string(relative)) != 0)
        throw InstallFailure{CannotMove(from, errno)};
    ++kept_;
}

bool KeptAside::putBack(std::string& reason)
{
    madeFolder_.clear();
    struct stat st;
    if (::lstat(tree_.c_str(), &st) != 0)
        return true;
    bool const ok = PutBackTree(tree_, game_, reason);
    if (ok)
        kept_ = 0;
    return ok;
}

void KeptAside::commit()
{
    if (kept_ == 0)
        return;
    done_ = game_ + "/" + kDonePrefix + std::to_string(::getpid());
    RemoveTree(done_);
    if (std::rename(tree_.c_str(), done_.c_str()) != 0)
        throw InstallFailure{CannotMove(tree_, errno)};
    // Durable before the new version is recorded: after a power cut the
    // kept items must not come back over a game recorded as new.
    if (int const error = SyncFileSystem(game_)) {
        std::rename(done_.c_str(), tree_.c_str());
        done_.clear();
        throw InstallFailure{CannotWrite(game_, error)};
    }
    kept_ = 0;
}

void KeptAside::drop()
{
    if (!done_.empty())
        RemoveTree(done_);
    done_.clear();
}

}
