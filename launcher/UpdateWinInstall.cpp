// The install step: turns the downloaded archive into the installed game and
// ends the run. On macOS the system tool ditto unpacks the whole archive into
// a staging folder beside the game, which is merged in only once ditto has
// succeeded; on the other target the archive plug-in walks it entry by entry
// and each file is written beside its destination and takes its name only
// when it came out whole.
//
// Before anything is touched the archive's names and the room on the disk
// are checked. Nothing of the installed game is lost before the new one is
// whole: what the install replaces or deletes is kept aside (KeptAside.h).
// An install that does not complete puts it all back, says so, records
// nothing, starts the installed game and ends the run with exit status 1;
// one that completes is made durable before the new version is recorded.

#include "UpdateWin.h"

#include "App.h"
#include "ArchiveSurvey.h"
#include "BuildTarget.h"
#include "Constants.h"
#include "Date.h"
#include "EventLoop.h"
#include "Exceptions.h"
#include "FrameworkPluginClasses.h"
#include "InstallChecks.h"
#include "InstallFailure.h"
#include "InstallLeftovers.h"
#include "InstallNames.h"
#include "KeptAside.h"
#include "PartFile.h"
#include "Runtime.h"
#include "StagedSwap.h"
#include "SyncFileSystem.h"
#include "TextFunctions.h"
#include "UpdateLock.h"
#include "WriteBehind.h"
#include "ZarvelClasses.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarnholt {

namespace {

constexpr int32_t kChunkSize = 100000;
// Large files are written behind the inflating in pieces of this size, which
// the page cache takes best when they are aligned; a few, so that inflating
// seldom waits for a free one. Smaller files are written as they are read:
// handing a few pieces to another thread and waiting for them at the file's
// end cost more than it saved (a third more on an archive of files of
// 16-496 KiB).
constexpr size_t kWriteSize = 128 * 1024;
constexpr size_t kWriteBuffers = 4;
constexpr uint64_t kWriteBehindFrom = 1 << 20;
constexpr int32_t kEndOfList = -100;
constexpr int32_t kMadeOnUnix = 3;

constexpr char kNotInstalled[] = "The update could not be installed.";
constexpr char kUnreadable[] = "The download is not a readable game archive.";
constexpr char kNoRoom[] = "There is not enough free space on the disk.";

// The item an entry name stands for below the destination: its empty parts
// (from "//" or a trailing "/") dropped, as a folder's path has none.
std::string Below(std::string const& dest, std::string_view name)
{
    std::string path = dest;
    while (!name.empty()) {
        size_t const slash = name.find('/');
        if (slash != 0)
            path.append("/").append(name.substr(0, slash));
        name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    }
    return path;
}

// Calls visit(folder) for each folder on the way to an entry, the path
// relative to the destination, past those in `known`: the leading folders of
// an earlier entry, in the same form ("a/b/"), already dealt with. Archives
// list a folder's entries together, so most entries visit nothing. `known`
// becomes the folders of `name`; a false from visit stops the walk there and
// leaves `known` at what was dealt with.
template<class Visit>
bool EachNewFolder(std::string& known, std::string_view name, Visit visit)
{
    // A folder entry's own name ends in "/": it is the entry, not on its way.
    while (name.ends_with('/'))
        name.remove_suffix(1);
    std::string_view const folders = name.substr(0, name.rfind('/') + 1);
    size_t common = 0;
    for (size_t i = 0; i < std::min(known.size(), folders.size()) && known[i] == folders[i]; ++i)
        if (folders[i] == '/')
            common = i + 1;
    known.resize(common);
    while (known.size() < folders.size()) {
        size_t const slash = folders.find('/', known.size());
        if (slash > known.size() && !visit(folders.substr(0, slash)))
            return false;
        known.assign(folders.substr(0, slash + 1));
    }
    return true;
}

// The link in the game folder that a write would go through.
std::string ThroughLink(std::string const& link)
{
    return "Cannot install through the link " + link;
}

// A folder on the way to an entry below the destination that is a link,
// or nothing: a link there would lead the write somewhere else. The entry's
// own name may be one (the rename replaces a link itself), and a folder that
// is not there yet is no link. Names the checks on the name itself let
// through (no "." or "..", not the archive) are the only ones asked about.
std::optional<std::string> LinkOnTheWay(std::string const& dest, std::string_view name, std::string& known)
{
    std::optional<std::string> link;
    EachNewFolder(known, name, [&](std::string_view folder) {
        std::string path = Below(dest, folder);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        link = std::move(path);
        return false;
    });
    return link;
}

// Makes the new game durable; throws when the file system cannot.
void MakeDurable(std::string const& folder)
{
    if (int const error = SyncFileSystem(folder))
        throw InstallFailure{CannotWrite(folder, error)};
}

// The archive's entries once they have passed every check that can be made
// before anything is touched.
ArchiveEntries CheckedEntries(fw::FolderItem& archive, fw::FolderItem& dest)
{
    std::optional<ArchiveEntries> entries = SurveyArchive(archive.path());
    if (!entries)
        throw InstallFailure{kUnreadable};
    std::string const archiveName = archive.Name().str();
    std::string known;
    for (size_t i = 0; i < entries->count(); ++i) {
        std::string const name(entries->name(i));
        if (!AcceptableEntryName(name, archiveName))
            throw InstallFailure{"The archive holds a name that cannot be installed: " + name};
        if (std::optional<std::string> link = LinkOnTheWay(dest.path(), name, known))
            throw InstallFailure{ThroughLink(*link)};
    }
    if (!HasRoomFor(dest.path(), entries->unpackedSize()))
        throw InstallFailure{kNoRoom};
    return std::move(*entries);
}

}

void UpdateWin::forgetWalkFolders()
{
    walkFolders_.clear();
    walkEntryFolder_.forget();
}

void UpdateWin::holdUpdateLock(std::unique_ptr<UpdateLock> lock)
{
    updateLock_ = std::move(lock);
}

void UpdateWin::unzip(fw::FolderItem* archive)
{
    try {
        if constexpr (kTargetMacOS)
            installWithDitto(archive);
        else
            installEntryByEntry(archive);
    } catch (InstallFailure const& failure) {
        failInstall(failure.reason, failure.gameIntact);
    } catch (std::exception const& e) {
        failInstall(e.what(), true);
    } catch (...) {
        failInstall("", true);
    }
}

void UpdateWin::installWithDitto(fw::FolderItem* archive)
{
    App& app = TheApp();
    fw::Ref<fw::FolderItem> folder = fw::NonNil(app.getAppFile("App")).Parent();
    fw::NonNil(folder);
    cleanUpBeforeInstall(folder->path());
    CheckedEntries(fw::NonNil(archive), *folder);

    std::string staging = folder->path() + "/" + kStagingPrefix + "XXXXXX";
    if (!::mkdtemp(staging.data()))
        throw InstallFailure{CannotWrite(staging, errno)};
    struct RemoveStaging {
        std::string const& path;
        ~RemoveStaging() { RemoveTree(path); }
    } removeStaging{staging};

    fw::Ref<Shell> shell = Shell::New();
    fw::String const command = fw::String("ditto -xk ") + archive->ShellPath() + fw::String(" ") +
                               fw::New<fw::FolderItem>(staging)->ShellPath();
    fw::NonNil(shell).Execute(command);
    if (shell->Result() != 0)
        throw InstallFailure{"The archive could not be unpacked."};
    // What is renamed into the game next must be on the disk already.
    MakeDurable(folder->path());

    KeptAside kept(folder->path());
    StagedSwap swap(staging, folder->path(), fw::NonNil(app.getAppFile(app.getAppName(false))).Name().str(), kept);
    swap.swapIn();
    try {
        MakeDurable(folder->path());
        kept.commit();
    } catch (InstallFailure& failure) {
        std::string reason;
        if (!swap.undo(reason)) {
            failure.reason += "\n" + reason;
            failure.gameIntact = false;
        }
        throw;
    }
    finishInstall(kept);
}

void UpdateWin::cleanUpBeforeInstall(std::string const& gameFolder)
{
    std::string reason;
    if (!CleanUpLeftovers(gameFolder, reason))
        throw InstallFailure{reason, false};
}

void UpdateWin::installEntryByEntry(fw::FolderItem* archive)
{
    if (!archive || !archive->Exists()) {
        fw::RuntimeMsgBox("Zip file not found.");
        return;
    }

    fw::Ref<fw::FolderItem> dest = archive->Parent();
    fw::NonNil(dest);
    cleanUpBeforeInstall(dest->path());
    ArchiveEntries const entries = CheckedEntries(*archive, *dest);
    std::string const destPath = dest->path();
    walkRoot_ = destPath.size() + 1;
    KeptAside kept(destPath);
    walkKept_ = &kept;
    fw::WriteBehind writer(kWriteSize, kWriteBuffers);
    walkWriter_ = &writer;
    // What the walk remembers views the entries' names, which end with it.
    struct Forget {
        UpdateWin& w;
        ~Forget()
        {
            w.forgetWalkFolders();
            w.walkMade_.clear();
            w.walkSpelt_.clear();
            w.walkName_ = {};
            w.walkKept_ = nullptr;
            w.walkWriter_ = nullptr;
        }
    } forget{*this};

    try {
        fw::Ref<UnZipDWK> unz = UnZipDWK::New();
        fw::NonNil(unz).Constructor(archive);
        size_t index = 0;
        unz->GoToFirstFile();
        int32_t status = unz->Lasterror();
        while (status == 0) {
            fw::String const name = unz->FileName();
            // The walk must meet the entries that were checked, in their order.
            if (index >= entries.count() || entries.name(index) != name.view())
                throw InstallFailure{kUnreadable};
            size_t const entry = index++;
            walkName_ = entries.name(entry);
            makeFoldersOnTheWay(destPath, walkName_);

            fw::Ref<fw::FolderItem> f = fw::New<fw::FolderItem>(Below(destPath, name.view()));
            fw::Ref<UnZipFileInfoDWK> info = unz->FileInfo();
            fw::NonNil(fw::NonNil(info).Date());
            // Spelt out in one piece: one framework string an entry, not five.
            std::string label = "Decompressing ";
            label.append(f->Name().view()).append("...");
            fw::NonNil(StaticText1()).setText(fw::String(label));
            if (entries.folder(entry))
                installFolder(*f, *info);
            else
                installFile(*unz, *f, *info, entries.size(entry));

            unz->GoToNextFile();
            fw::RuntimeBackgroundTask();
            status = unz->Lasterror();
        }
        if (status != kEndOfList || index != entries.count())
            throw InstallFailure{"The archive is damaged."};
        MakeDurable(destPath);
        kept.commit();
    } catch (InstallFailure& failure) {
        if (!undoWalk(destPath, failure.reason))
            failure.gameIntact = false;
        throw;
    } catch (...) {
        std::string reason;
        if (!undoWalk(destPath, reason))
            throw InstallFailure{reason, false};
        throw;
    }
    finishInstall(kept);
}

bool UpdateWin::undoWalk(std::string const& dest, std::string& reason)
{
    forgetWalkFolders();
    // What the walk made goes, the deepest first: a name sorts after the
    // folder that holds it.
    for (auto it = walkMade_.rbegin(); it != walkMade_.rend(); ++it)
        RemoveTree(dest + "/" + std::string(*it));
    walkMade_.clear();
    std::string putBack;
    if (walkKept_->putBack(putBack))
        return true;
    reason += (reason.empty() ? "" : "\n") + putBack;
    return false;
}

void UpdateWin::makeFoldersOnTheWay(std::string const& dest, std::string_view name)
{
    // Only the folders past those of the last entry are looked at: the walk
    // itself makes no link, and whatever it moves or deletes forgets the
    // known ones.
    EachNewFolder(walkFolders_, name, [&](std::string_view folder) {
        std::string const path = Below(dest, folder);
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                throw InstallFailure{ThroughLink(path)};
            if (!S_ISDIR(st.st_mode))
                throw InstallFailure{CannotWrite(path, ENOTDIR)};
            return true;
        }
        if (errno != ENOENT || ::mkdir(path.c_str(), 0755) != 0)
            throw InstallFailure{CannotWrite(path, errno)};
        remember(path);
        return true;
    });
}

void UpdateWin::installFolder(fw::FolderItem& f, UnZipFileInfoDWK& info)
{
    // Clearing or replacing may take folders the walk knew.
    forgetWalkFolders();
    std::string const& path = f.path();
    struct stat st;
    bool const exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        // What this walk made stays; the folder loses only what it held
        // before the walk began.
        if (!made(path)) {
            if (madeBelow(path))
                clearOldContents(path);
            else
                makeFolderInPlaceOf(f);
        }
    } else if (exists && !made(path)) {
        // A file or link of the installed game's.
        makeFolderInPlaceOf(f);
    } else {
        // A file written earlier in this walk: the later entry wins.
        if (exists)
            deleteFolderItem(&f);
        makeFolder(f);
    }
    f.setModificationDate(info.Date().get());
    f.setCreationDate(info.Date().get());
}

void UpdateWin::makeFolderInPlaceOf(fw::FolderItem& f)
{
    // Kept whole: one rename, whatever the old item holds.
    walkKept_->keep(relative(f.path()));
    makeFolder(f);
}

void UpdateWin::makeFolder(fw::FolderItem& f)
{
    f.CreateAsFolder();
    if (!f.Directory())
        throw InstallFailure{CannotWrite(f.path(), f.LastErrorCode())};
    remember(f.path());
}

void UpdateWin::installFile(UnZipDWK& unz, fw::FolderItem& f, UnZipFileInfoDWK& info, uint64_t size)
{
    std::string const& target = f.path();
    size_t const slash = target.rfind('/');
    std::string const folder = target.substr(0, slash);
    std::string const leaf = target.substr(slash + 1);
    // The game must stay runnable here, where a program needs its execute
    // bit: a file made on a Unix system keeps its permission bits.
    bool const unixMode = (info.Version() >> 8) == kMadeOnUnix;
    PartFile part(walkEntryFolder_.open(folder), folder,
                  unixMode ? static_cast<mode_t>((info.ExternalFileAttributes() >> 16) & 0777) : 0644);

    if (size >= kWriteBehindFrom)
        part.writeBehind(*walkWriter_);

    unz.OpenCurrentFile();
    if (unz.Lasterror() != 0)
        throw InstallFailure{"The archive holds an entry that cannot be read: " + unz.FileName().str()};
    // Whole means every byte the archive announces, counted here in 64 bits
    // (the plug-in's fields hold only 32), and then the CRC, which minizip
    // checks on closing once every announced byte has been read.
    // No chunk asks for more than is left: the plug-in clears a buffer of the
    // size asked for, and a small file would cost two chunks' worth.
    uint64_t written = 0;
    while (true) {
        auto const want = static_cast<int32_t>(std::min<uint64_t>(kChunkSize, size - written));
        fw::String const chunk = want > 0 ? unz.ReadCurrentFile(want) : fw::String();
        auto const length = static_cast<size_t>(chunk.length());
        if (int const error = part.write(chunk.data(), length))
            throw InstallFailure{CannotWrite(target, error)};
        written += length;
        fw::RuntimeBackgroundTask();
        if (length == 0)
            break;
    }
    unz.CloseCurrentFile();
    if (written != size || unz.Lasterror() != 0)
        throw InstallFailure{"The archive is damaged: " + unz.FileName().str()};
    if (int const error = part.flush())
        throw InstallFailure{CannotWrite(target, error)};

    part.setDate(*info.Date());
    if (unixMode)
        part.keepMode();
    part.close();

    // Mostly there is nothing in the way. An item of the installed game is
    // kept aside; one this walk wrote is replaced, a file by the rename
    // itself, a folder with everything in it first.
    if (!part.renameIfFree(leaf, target)) {
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0) {
            if (!made(target)) {
                moveAside(target, st);
            } else if (S_ISDIR(st.st_mode)) {
                walkFolders_.clear();
                deleteFolderItem(&f);
            }
        }
        part.renameTo(leaf, target);
    }
    remember(target);
}

void UpdateWin::moveAside(std::string const& path, struct stat const& st)
{
    // The folders known below it go with it; the one open holds it and stays.
    if (S_ISDIR(st.st_mode))
        walkFolders_.clear();
    if (!S_ISDIR(st.st_mode) || !madeBelow(path)) {
        walkKept_->keep(relative(path));
        return;
    }
    // An old folder that this walk wrote into: its old items are kept, the
    // walk's own go with it.
    clearOldContents(path);
    walkKept_->keepEmptied(relative(path), st.st_mode);
    RemoveTree(path);
}

void UpdateWin::clearOldContents(std::string const& folder)
{
    // The folder is read once, however much it holds.
    for (std::string const& name : FolderNames(folder)) {
        std::string const child = folder + "/" + name;
        if (made(child))
            continue;
        struct stat st;
        if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && madeBelow(child))
            clearOldContents(child);
        else
            walkKept_->keep(relative(child));
        fw::RuntimeBackgroundTask();
    }
}

std::string_view UpdateWin::relative(std::string const& path) const
{
    return std::string_view(path).substr(walkRoot_);
}

bool UpdateWin::madeBelow(std::string const& folder) const
{
    std::string const prefix = folder.substr(walkRoot_) + "/";
    auto it = walkMade_.lower_bound(prefix);
    return it != walkMade_.end() && it->starts_with(prefix);
}

bool UpdateWin::made(std::string const& path) const
{
    return walkMade_.count(relative(path)) > 0;
}

void UpdateWin::remember(std::string const& path)
{
    // Everything the walk makes is the current entry or a folder on its way:
    // as a rule the entry's name already spells it. Archives mostly list
    // their names in order, so the end is tried first as the place: one
    // comparison instead of some fifteen along a long shared prefix.
    std::string_view const rel = relative(path);
    if (walkName_.starts_with(rel))
        walkMade_.insert(walkMade_.end(), walkName_.substr(0, rel.size()));
    else
        walkMade_.insert(walkMade_.end(), *walkSpelt_.insert(std::string(rel)).first);
}

void UpdateWin::finishInstall(KeptAside& kept)
{
    App& app = TheApp();
    fw::NonNil(StaticText1()).setText("Launching New Version");
    app.currentVersion = app.newVersion;
    app.saveSettings();
    // The new game starts first: deleting what it replaced can take a while
    // with many old files, and nothing waits for it but the lock.
    try {
        app.launchGame();
    } catch (...) {
        kept.drop();
        throw;
    }
    kept.drop();
    updateLock_.reset();
    fw::QuitApplication(0);
}

void UpdateWin::failInstall(std::string const& reason, bool gameIntact)
{
    // Nothing here may fail the run a second time: the user is told, the
    // installed game starts when it is whole again, and the run ends with 1.
    try {
        fw::RuntimeMsgBox(fw::String(reason.empty() ? std::string(kNotInstalled)
                                                    : std::string(kNotInstalled) + "\n" + reason));
    } catch (...) {
    }
    updateLock_.reset();
    if (gameIntact) {
        try {
            TheApp().launchGame();
        } catch (...) {
        }
    }
    fw::QuitApplication(1);
}

fw::Ref<fw::FolderItem> UpdateWin::getpath(fw::FolderItem* base, fw::String const& path)
{
    int32_t const n = fw::StringCountFields(path, "/");
    fw::Ref<fw::FolderItem> cur(base);
    for (int32_t i = 1; i <= n; ++i) {
        fw::String const part = fw::StringNthField(path, "/", i);
        if (!part.empty()) {
            // The walk makes its folders itself (makeFoldersOnTheWay).
            if (!fw::NonNil(cur).Exists())
                cur->CreateAsFolder();
            cur = cur->Child(part);
        }
        fw::RuntimeBackgroundTask();
    }
    return cur;
}

void UpdateWin::deleteFolderItem(fw::FolderItem* item)
{
    if (fw::NonNil(item).Directory())
        deletefolder(item);
    else
        item->Delete();
}

void UpdateWin::deletefolder(fw::FolderItem* folder)
{
    // Without recursion, so any depth works: each level keeps its folder and
    // the index of the next child to delete, from the last to the first; a
    // folder's contents go before the folder, and each child is unlocked
    // before it is deleted.
    struct Level {
        fw::Ref<fw::FolderItem> folder;
        int32_t next;
    };
    std::vector<Level> levels;
    levels.push_back({fw::Ref<fw::FolderItem>(&fw::NonNil(folder)), folder->Count()});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next < 1) {
            level.folder->Delete();
            levels.pop_back();
            if (!levels.empty()) {
                --levels.back().next;
                fw::RuntimeBackgroundTask();
            }
            continue;
        }
        // Each TrueItem reads and sorts the whole folder: once per child.
        fw::Ref<fw::FolderItem> child = level.folder->TrueItem(level.next);
        fw::NonNil(child).setLocked(false);
        if (child->Directory()) {
            int32_t const count = child->Count();
            levels.push_back({child, count});
            continue;
        }
        child->Delete();
        fw::RuntimeBackgroundTask();
        --level.next;
    }
}

}
