#include "EntryByEntryInstall.h"

#include "EntryPaths.h"
#include "EventLoop.h"
#include "FolderNames.h"
#include "InflateAhead.h"
#include "InstallFailure.h"
#include "InstallSteps.h"
#include "PartFile.h"
#include "RemoveTree.h"
#include "Runtime.h"
#include "TextFunctions.h"
#include "glue/ZarvelClasses.h"

#include <algorithm>
#include <cerrno>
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
// Each file's data is sent on to the disk once it is whole (a large file's
// every few MiB too), on the writer's thread, so that the sync before the
// new version is recorded finds little left to write. Small files are left
// to that sync, which writes neighbours together: started one by one,
// 20,000 files of 1-8 KiB took longer (bench/sync_alternatives.py).
constexpr size_t kWriteBackEvery = 4 << 20;
constexpr uint64_t kWriteBackFrom = 64 << 10;
// Entries are inflated ahead of the walk on this many threads, each with
// this many chunks of its own: a few hundred KiB, as the launcher's whole
// peak must stay under 8 MiB. One thread keeps up with the walk's own file
// system work: a second made no archive faster and cost 0.2-0.5 MiB more.
constexpr size_t kAheadWorkers = 1;
constexpr size_t kAheadChunks = 3;
constexpr int32_t kEndOfList = -100;
constexpr int32_t kMadeOnUnix = 3;

}

void EntryByEntryInstall::forgetFolders()
{
    folders_.clear();
    entryFolder_.forget();
}

void EntryByEntryInstall::run(fw::FolderItem* archive)
{
    if (!archive || !archive->Exists()) {
        fw::RuntimeMsgBox("Zip file not found.");
        return;
    }

    fw::Ref<fw::FolderItem> dest = archive->Parent();
    fw::NonNil(dest);
    CleanUpBeforeInstall(dest->path(), target_.recordedVersion);
    ArchiveEntries const entries = CheckedEntries(*archive, *dest);
    std::string const destPath = dest->path();
    MadeItems& made = made_.emplace(destPath);
    KeptAside& kept = kept_.emplace(destPath);
    writer_.emplace(kWriteSize, kWriteBuffers);
    writer_->startWriteBackEvery(kWriteBackEvery);

    try {
        kept.begin(target_.newVersion);
        InflateAhead ahead(archive->path(), entries, kAheadWorkers, kChunkSize, kAheadChunks);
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
            made.entering(entries.name(entry));
            makeFoldersOnTheWay(destPath, entries.name(entry));

            fw::Ref<fw::FolderItem> f = fw::New<fw::FolderItem>(Below(destPath, name.view()));
            fw::Ref<UnZipFileInfoDWK> info = unz->FileInfo();
            fw::NonNil(fw::NonNil(info).Date());
            // Spelt out in one piece: one framework string an entry, not five.
            std::string label = "Decompressing ";
            label.append(f->Name().view()).append("...");
            hooks_.show(fw::String(label));
            if (entries.folder(entry))
                installFolder(*f, *info);
            else
                installFile(*unz, *f, *info, ahead, entry);

            unz->GoToNextFile();
            fw::RuntimeBackgroundTask();
            status = unz->Lasterror();
        }
        if (status != kEndOfList || index != entries.count())
            throw InstallFailure{"The archive is damaged."};
        // The game the launcher starts must be the archive's, not one of the
        // installed game left standing.
        std::string const game = Below(destPath, target_.game);
        struct stat st;
        if (!made.contains(game) || ::stat(game.c_str(), &st) != 0)
            throw InstallFailure{kNoGame};
        MakeDurable(destPath);
        kept.complete();
    } catch (...) {
        // Whatever the walk made or replaced, the record names.
        forgetFolders();
        PutBackAndRethrow(kept);
    }
    hooks_.finish(kept);
}

void EntryByEntryInstall::makeFoldersOnTheWay(std::string const& dest, std::string_view name)
{
    // Only the folders past those of the last entry are looked at: the walk
    // itself makes no link, and whatever it moves or deletes forgets the
    // known ones.
    EachNewFolder(folders_, name, [&](std::string_view folder) {
        std::string const path = Below(dest, folder);
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                throw InstallFailure{ThroughLink(path)};
            if (!S_ISDIR(st.st_mode))
                throw InstallFailure{CannotWrite(path, ENOTDIR)};
            return true;
        }
        if (errno != ENOENT)
            throw InstallFailure{CannotWrite(path, errno)};
        announce(path);
        if (::mkdir(path.c_str(), 0755) != 0)
            throw InstallFailure{CannotWrite(path, errno)};
        made_->add(path);
        return true;
    });
}

void EntryByEntryInstall::installFolder(fw::FolderItem& f, UnZipFileInfoDWK& info)
{
    // Clearing or replacing may take folders the walk knew.
    forgetFolders();
    std::string const& path = f.path();
    struct stat st;
    bool const exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        // What this walk made stays; the folder loses only what it held
        // before the walk began.
        if (!made_->contains(path)) {
            if (made_->below(path))
                clearOldContents(path);
            else
                makeFolderInPlaceOf(f);
        }
    } else if (exists && !made_->contains(path)) {
        // A file or link of the installed game's.
        makeFolderInPlaceOf(f);
    } else {
        // A file written earlier in this walk: the later entry wins.
        if (exists)
            removeOwn(path);
        else
            announce(path);
        makeFolder(f);
    }
    f.setModificationDate(info.Date().get());
    if (int const error = f.LastErrorCode())
        throw InstallFailure{CannotWrite(path, error)};
    f.setCreationDate(info.Date().get());
}

void EntryByEntryInstall::makeFolderInPlaceOf(fw::FolderItem& f)
{
    // Kept whole: one rename, whatever the old item holds.
    kept_->keep(made_->relative(f.path()));
    makeFolder(f);
}

void EntryByEntryInstall::makeFolder(fw::FolderItem& f)
{
    f.CreateAsFolder();
    if (!f.Directory())
        throw InstallFailure{CannotWrite(f.path(), f.LastErrorCode())};
    made_->add(f.path());
}

void EntryByEntryInstall::installFile(UnZipDWK& unz, fw::FolderItem& f, UnZipFileInfoDWK& info,
                                      InflateAhead& ahead, size_t entry)
{
    uint64_t const size = ahead.size(entry);
    std::string const& target = f.path();
    size_t const slash = target.rfind('/');
    std::string const folder = target.substr(0, slash);
    std::string const leaf = target.substr(slash + 1);
    // The game must stay runnable here, where a program needs its execute
    // bit: a file made on a Unix system keeps its permission bits.
    bool const unixMode = (info.Version() >> 8) == kMadeOnUnix;
    // A part file with a name in a folder of the installed game is made
    // where the game has nothing, as the file is.
    PartFile part(entryFolder_.open(folder), folder,
                  unixMode ? static_cast<mode_t>((info.ExternalFileAttributes() >> 16) & 0777) : 0644,
                  [&](std::string const& name) { announce(folder + "/" + name); });

    if (size >= kWriteBehindFrom)
        part.writeBehind(*writer_);

    // Inflated ahead and checked on a worker as the plug-in would: every
    // byte the archive announces, counted in 64 bits (the plug-in's fields
    // hold only 32), then the CRC. Chunks of at most 100,000 bytes, each
    // written and followed by the background task, as they were read.
    uint64_t written = 0;
    InflateAhead::Piece chunk;
    while (ahead.next(entry, chunk)) {
        int const error = part.write(chunk.data, chunk.size);
        ahead.done(chunk);
        if (error != 0)
            throw InstallFailure{CannotWrite(target, error)};
        written += chunk.size;
        fw::RuntimeBackgroundTask();
    }
    fw::RuntimeBackgroundTask();
    InflateAhead::Outcome const outcome = ahead.outcome(entry);
    if (outcome == InflateAhead::Outcome::Unreadable)
        throw InstallFailure{"The archive holds an entry that cannot be read: " + unz.FileName().str()};
    if (written != size || outcome != InflateAhead::Outcome::Whole)
        throw InstallFailure{"The archive is damaged: " + unz.FileName().str()};
    if (int const error = part.flush())
        throw InstallFailure{CannotWrite(target, error)};
    if (size >= kWriteBackFrom)
        part.startWriteBack(*writer_);

    if (int const error = part.setDate(*info.Date()))
        throw InstallFailure{CannotWrite(target, error)};
    if (int const error = unixMode ? part.keepMode() : 0)
        throw InstallFailure{CannotWrite(target, error)};

    // In a folder of the installed game an item of its own may stand in the
    // way, and goes aside first; or nothing does, and the record says so
    // before the file takes its name. In a folder the walk made only what
    // the walk wrote can be in the way: the later entry wins.
    if (!made_->covers(target)) {
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0)
            moveAside(target, st);
        else if (errno == ENOENT)
            announce(target);
        else
            throw InstallFailure{CannotWrite(target, errno)};
    }
    if (!part.renameIfFree(leaf, target)) {
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0) {
            if (!made_->contains(target))
                throw InstallFailure{CannotWrite(target, EEXIST)};
            folders_.clear();
            removeOwn(target);
        }
        part.renameTo(leaf, target);
    }
    made_->add(target);
    if (int const error = part.close())
        throw InstallFailure{CannotWrite(target, error)};
}

void EntryByEntryInstall::announce(std::string const& path)
{
    if (!made_->covers(path))
        kept_->adding(made_->relative(path));
}

void EntryByEntryInstall::removeOwn(std::string const& path)
{
    if (std::string const reason = fw::RemoveTree(path); !reason.empty())
        throw InstallFailure{reason};
}

void EntryByEntryInstall::moveAside(std::string const& path, struct stat const& st)
{
    // The folders known below it go with it; the one open holds it and stays.
    if (S_ISDIR(st.st_mode))
        folders_.clear();
    if (!S_ISDIR(st.st_mode) || !made_->below(path)) {
        kept_->keep(made_->relative(path));
        return;
    }
    // An old folder that this walk wrote into: its old items are kept, the
    // walk's own go, and then the folder itself, emptied, as it was.
    clearOldContents(path);
    std::vector<std::string> names;
    if (int const error = fw::FolderNames(path, names))
        throw InstallFailure{CannotRead(path, error)};
    for (std::string const& name : names)
        removeOwn(path + "/" + name);
    kept_->keep(made_->relative(path));
}

void EntryByEntryInstall::clearOldContents(std::string const& folder)
{
    // The folder is read once, however much it holds.
    std::vector<std::string> names;
    if (int const error = fw::FolderNames(folder, names))
        throw InstallFailure{CannotRead(folder, error)};
    for (std::string const& name : names) {
        std::string const child = folder + "/" + name;
        if (made_->contains(child))
            continue;
        struct stat st;
        if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && made_->below(child))
            clearOldContents(child);
        else
            kept_->keep(made_->relative(child));
        fw::RuntimeBackgroundTask();
    }
}

}
