#pragma once

// The install on the other target: the archive plug-in walks the archive
// entry by entry, and each file is written beside its destination and takes
// its name only when it came out whole. What the walk replaces of the
// installed game is kept aside, and what it makes where the game had nothing
// is recorded first (KeptAside.h), so that a walk that does not complete,
// or is killed, is undone whole.

#include "EntryFolder.h"
#include "InstallHooks.h"
#include "KeptAside.h"
#include "WriteBehind.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace tarnholt {

class UnZipDWK;
class UnZipFileInfoDWK;

class EntryByEntryInstall {
public:
    explicit EntryByEntryInstall(InstallHooks hooks) : hooks_(std::move(hooks)) {}
    EntryByEntryInstall(EntryByEntryInstall const&) = delete;
    EntryByEntryInstall& operator=(EntryByEntryInstall const&) = delete;
    // One install an object: what it remembers views the names of the
    // archive it was given. Throws InstallFailure when the game could not be
    // updated.
    void run(fw::FolderItem* archive);

private:
    void installFolder(fw::FolderItem& f, UnZipFileInfoDWK& info);
    void installFile(UnZipDWK& unz, fw::FolderItem& f, UnZipFileInfoDWK& info, uint64_t size);
    void makeFoldersOnTheWay(std::string const& dest, std::string_view name);
    void makeFolder(fw::FolderItem& f);
    void makeFolderInPlaceOf(fw::FolderItem& f);
    void moveAside(std::string const& path, struct stat const& st);
    void clearOldContents(std::string const& folder);
    // Whether an item made at `path` goes with a step already recorded: it
    // was made there before, or in a folder the walk made.
    bool covered(std::string const& path) const;
    // Records, unless covered, that the walk makes an item at `path`, where
    // nothing stands.
    void announce(std::string const& path);
    // Removes an item the walk made; throws InstallFailure when it cannot.
    void removeOwn(std::string const& path);
    std::string_view relative(std::string const& path) const;
    bool made(std::string const& path) const;
    void remember(std::string const& path);
    bool madeBelow(std::string const& folder) const;
    // Forgets the known folders and the open one, when folders may have gone.
    void forgetFolders();

    InstallHooks hooks_;
    // What the walk created or wrote: no later entry of the same walk
    // deletes it, except an entry of the same name (the later one wins).
    // Paths relative to the destination, whose own path and "/" take the
    // first root_ bytes of every path below it. Each views the name of the
    // entry that made it (name_ while it is installed), or, for a name spelt
    // otherwise ("a//b"), its copy in spelt_: a few bytes an entry, where
    // 20,000 entries count.
    std::set<std::string_view> made_;
    std::set<std::string> spelt_;
    std::string_view name_;
    size_t root_ = 0;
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
