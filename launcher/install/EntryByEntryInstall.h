#pragma once

// The install on the other target: the archive plug-in walks the archive
// entry by entry, and each file is written beside its destination and takes
// its name only when it came out whole. What the walk replaces of the
// installed game is kept aside, and what it makes where the game had nothing
// is recorded first (KeptAside.h), so that a walk that does not complete,
// or is killed, is undone whole.

#include "EntryFolder.h"
#include "InstallHooks.h"
#include "InstallTarget.h"
#include "KeptAside.h"
#include "MadeItems.h"
#include "WriteBehind.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace tarnholt {

class InflateAhead;
class UnZipDWK;
class UnZipFileInfoDWK;

class EntryByEntryInstall {
public:
    EntryByEntryInstall(InstallTarget target, InstallHooks hooks)
        : target_(std::move(target))
        , hooks_(std::move(hooks))
    {
    }
    EntryByEntryInstall(EntryByEntryInstall const&) = delete;
    EntryByEntryInstall& operator=(EntryByEntryInstall const&) = delete;
    // One install an object: what it remembers views the names of the
    // archive it was given. Throws InstallFailure when the game could not be
    // updated.
    void run(fw::FolderItem* archive);

private:
    void installFolder(fw::FolderItem& f, UnZipFileInfoDWK& info);
    void installFile(UnZipDWK& unz, fw::FolderItem& f, UnZipFileInfoDWK& info, InflateAhead& ahead, size_t entry);
    void makeFoldersOnTheWay(std::string const& dest, std::string_view name);
    void makeFolder(fw::FolderItem& f);
    void makeFolderInPlaceOf(fw::FolderItem& f);
    void moveAside(std::string const& path, struct stat const& st);
    void clearOldContents(std::string const& folder);
    // Records, unless what the walk made covers it, that the walk makes an
    // item at `path`, where nothing stands.
    void announce(std::string const& path);
    // Removes an item the walk made; throws InstallFailure when it cannot.
    void removeOwn(std::string const& path);
    // Forgets the known folders and the open one, when folders may have gone.
    void forgetFolders();

    InstallTarget target_;
    InstallHooks hooks_;
    // What the walk created or wrote.
    std::optional<MadeItems> made_;
    // The folders of the walk's last entry ("a/b/"), known to be folders,
    // and the one that holds it, open.
    std::string folders_;
    EntryFolder entryFolder_;
    // Where the walk keeps what it replaces of the installed game.
    std::optional<KeptAside> kept_;
    // Writes the walk's large files behind the inflating.
    std::optional<fw::WriteBehind> writer_;
};

}
