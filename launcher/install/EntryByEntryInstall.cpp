#include "EntryByEntryInstall.h"

#include "App.h"
#include "EntryPaths.h"
#include "EventLoop.h"
#include "InstallFailure.h"
#include "InstallLeftovers.h"
#include "InstallSteps.h"
#include "PartFile.h"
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
    App& app = TheApp();
    CleanUpBeforeInstall(dest->path(), static_cast<int16_t>(app.currentVersion));
    ArchiveEntries const entries = CheckedEntries(*archive, *dest);
    std::string const destPath = dest->path();
    root_ = destPath.size() + 1;
    KeptAside& kept = kept_.emplace(destPath);
    writer_.emplace(kWriteSize, kWriteBuffers);

    try {
        kept.begin(static_cast<int16_t>(app.newVersion));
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
            name_ = entries.name(entry);
            makeFoldersOnTheWay(destPath, name_);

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
                installFile(*unz, *f, *info, entries.size(entry));

            unz->GoToNextFile();
            fw::RuntimeBackgroundTask();
            status = unz->Lasterror();
        }
        if (status != kEndOfList || index != entries.count())
            throw InstallFailure{"The archive is damaged."};
        // The game the launcher starts must be the archive's, not one of the
        // installed game left standing.
        std::string const game = Below(destPath, app.getAppName(false).view());
        struct stat st;
        if (!made(game) || ::stat(game.c_str(), &st) != 0)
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
        remember(path);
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
    kept_->keep(relative(f.path()));
    makeFolder(f);
}

void EntryByEntryInstall::makeFolder(fw::FolderItem& f)
{
    f.CreateAsFolder();
    if (!f.Directory())
        throw InstallFailure{CannotWrite(f.path(), f.LastErrorCode())};
    remember(f.path());
}

void EntryByEntryInstall::installFile(UnZipDWK& unz, fw::FolderItem& f, UnZipFileInfoDWK& info, uint64_t size)
{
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

    unz.OpenCurrentFile();
    if (unz.Lasterror() != 0)
        throw InstallFailure{"The archive holds an entry that cannot be read: " + unz.FileName().str()};
    // Whole means every byte the archive announces, counted here in 64 bits
    // (the plug-in's fields hold only 32), and then the CRC, which minizip
    // checks on closing once every announced byte has been read.
    // No chunk asks for more than is left: the plug-in makes a string of the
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

    if (int const error = part.setDate(*info.Date()))
        throw InstallFailure{CannotWrite(target, error)};
    if (int const error = unixMode ? part.keepMode() : 0)
        throw InstallFailure{CannotWrite(target, error)};

    // In a folder of the installed game an item of its own may stand in the
    // way, and goes aside first; or nothing does, and the record says so
    // before the file takes its name. In a folder the walk made only what
    // the walk wrote can be in the way: the later entry wins.
    if (!covered(target)) {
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
            if (!made(target))
                throw InstallFailure{CannotWrite(target, EEXIST)};
            folders_.clear();
            removeOwn(target);
        }
        part.renameTo(leaf, target);
    }
    remember(target);
    if (int const error = part.close())
        throw InstallFailure{CannotWrite(target, error)};
}

bool EntryByEntryInstall::covered(std::string const& path) const
{
    if (made(path))
        return true;
    size_t const slash = path.rfind('/');
    return slash >= root_ && made(path.substr(0, slash));
}

void EntryByEntryInstall::announce(std::string const& path)
{
    if (!covered(path))
        kept_->adding(relative(path));
}

void EntryByEntryInstall::removeOwn(std::string const& path)
{
    if (std::string const reason = RemoveTree(path); !reason.empty())
        throw InstallFailure{reason};
}

void EntryByEntryInstall::moveAside(std::string const& path, struct stat const& st)
{
    // The folders known below it go with it; the one open holds it and stays.
    if (S_ISDIR(st.st_mode))
        folders_.clear();
    if (!S_ISDIR(st.st_mode) || !madeBelow(path)) {
        kept_->keep(relative(path));
        return;
    }
    // An old folder that this walk wrote into: its old items are kept, the
    // walk's own go, and then the folder itself, emptied, as it was.
    clearOldContents(path);
    std::vector<std::string> names;
    if (int const error = FolderNames(path, names))
        throw InstallFailure{CannotRead(path, error)};
    for (std::string const& name : names)
        removeOwn(path + "/" + name);
    kept_->keep(relative(path));
}

void EntryByEntryInstall::clearOldContents(std::string const& folder)
{
    // The folder is read once, however much it holds.
    std::vector<std::string> names;
    if (int const error = FolderNames(folder, names))
        throw InstallFailure{CannotRead(folder, error)};
    for (std::string const& name : names) {
        std::string const child = folder + "/" + name;
        if (made(child))
            continue;
        struct stat st;
        if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && madeBelow(child))
            clearOldContents(child);
        else
            kept_->keep(relative(child));
        fw::RuntimeBackgroundTask();
    }
}

std::string_view EntryByEntryInstall::relative(std::string const& path) const
{
    return std::string_view(path).substr(root_);
}

bool EntryByEntryInstall::madeBelow(std::string const& folder) const
{
    std::string const prefix = folder.substr(root_) + "/";
    auto it = made_.lower_bound(prefix);
    return it != made_.end() && it->starts_with(prefix);
}

bool EntryByEntryInstall::made(std::string const& path) const
{
    return made_.count(relative(path)) > 0;
}

void EntryByEntryInstall::remember(std::string const& path)
{
    // Everything the walk makes is the current entry or a folder on its way:
    // as a rule the entry's name already spells it. Archives mostly list
    // their names in order, so the end is tried first as the place: one
    // comparison instead of some fifteen along a long shared prefix.
    std::string_view const rel = relative(path);
    if (name_.starts_with(rel))
        made_.insert(made_.end(), name_.substr(0, rel.size()));
    else
        made_.insert(made_.end(), *spelt_.insert(std::string(rel)).first);
}

}
