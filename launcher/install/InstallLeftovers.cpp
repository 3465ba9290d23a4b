#include "InstallLeftovers.h"

#include "InstallNames.h"
#include "KeptAside.h"
#include "UpdateLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>

namespace tarnholt {

namespace fs = std::filesystem;

namespace {

bool IsHalfWrittenFile(std::string const& name)
{
    return name.starts_with(kPartPrefix) || (name.starts_with(".ditto-") && name.ends_with(".tmp"));
}

// The top of the game folder: kept items back, the rest of a cut-short
// install gone. False with a reason when a kept item could not go back.
bool PutBackCutShort(std::string const& gameFolder, std::string& reason)
{
    bool ok = true;
    for (std::string const& name : FolderNames(gameFolder)) {
        std::string const path = gameFolder + "/" + name;
        if (name == kKeptName) {
            ok = KeptAside(gameFolder).putBack(reason) && ok;
        } else if (name.starts_with(kDonePrefix)) {
            // Committed: the new game was whole and durable.
            RemoveTree(path);
        } else if (name.starts_with(kAsidePrefix)) {
            // An earlier launcher's swap, killed between moving the installed
            // item aside and renaming the new one in: it goes back.
            std::string const original = gameFolder + "/" + name.substr(sizeof kAsidePrefix - 1);
            struct stat st;
            bool const missing = ::lstat(original.c_str(), &st) != 0 && errno == ENOENT;
            if (missing && std::rename(path.c_str(), original.c_str()) == 0)
                continue;
            RemoveTree(path);
        } else if (name.starts_with(kStagingPrefix)) {
            RemoveTree(path);
        }
    }
    return ok;
}

}

std::vector<std::string> FolderNames(std::string const& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    return names;
}

void RemoveTree(std::string const& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
    if (!ec)
        return;
    // A folder the owner may not write keeps what it holds: open them all
    // up, then remove what is left.
    ec.clear();
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code statError;
            if (it->is_directory(statError) && !it->is_symlink(statError))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, statError);
        }
    }
    fs::remove_all(path, ec);
}

bool CleanUpLeftovers(std::string const& gameFolder, std::string& reason)
{
    bool const ok = PutBackCutShort(gameFolder, reason);
    std::error_code ec;
    std::vector<fs::path> halfWritten;
    for (auto it = fs::recursive_directory_iterator(gameFolder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code statError;
        if (!it->is_directory(statError) && IsHalfWrittenFile(it->path().filename().string()))
            halfWritten.push_back(it->path());
    }
    for (fs::path const& p : halfWritten)
        fs::remove(p, ec);
    return ok;
}

void PutBackBeforeLaunch(std::string const& gameFolder)
{
    bool found = false;
    for (std::string const& name : FolderNames(gameFolder))
        found = found || name == kKeptName || name.starts_with(kAsidePrefix);
    if (!found)
        return;
    // Kept items of a launcher that is still installing are its own, and
    // without the lock there is no telling whether one is.
    UpdateLock lock(gameFolder + "/" + kUpdateLockName);
    if (!lock.taken())
        return;
    std::string reason;
    PutBackCutShort(gameFolder, reason);
}

}
