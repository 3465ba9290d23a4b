// The install step: turns the downloaded archive into the installed game and
// ends the run. On macOS the system tool ditto unpacks the whole archive into
// a staging folder beside the game, which is swapped in only once ditto has
// succeeded; on the other target the archive plug-in walks it entry by entry
// and each file is written beside its destination and renamed into place
// only when it came out whole.
//
// Before anything is touched the archive's names and the room on the disk
// are checked. An install that does not complete says so, records nothing,
// starts the installed game when it is still intact and ends the run with
// exit status 1; the new version is recorded only after a complete install.

#include "UpdateWin.h"

#include "App.h"
#include "ArchiveSurvey.h"
#include "BinaryStream.h"
#include "BuildTarget.h"
#include "Constants.h"
#include "EventLoop.h"
#include "Exceptions.h"
#include "FrameworkPluginClasses.h"
#include "InstallChecks.h"
#include "InstallFailure.h"
#include "InstallLeftovers.h"
#include "InstallNames.h"
#include "Runtime.h"
#include "StagedSwap.h"
#include "TextFunctions.h"
#include "UpdateLock.h"
#include "ZarvelClasses.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace tarnholt {

namespace {

constexpr int32_t kChunkSize = 100000;
constexpr int32_t kEndOfList = -100;
constexpr int32_t kMadeOnUnix = 3;

constexpr char kNotInstalled[] = "The update could not be installed.";
constexpr char kUnreadable[] = "The download is not a readable game archive.";
constexpr char kNoRoom[] = "There is not enough free space on the disk.";

std::string CannotWrite(std::string const& path, int error)
{
    return "Cannot write " + path + ": " + std::strerror(error);
}

// Whether an entry name names an item strictly below the destination that
// can be written without following a link, and that is not the archive
// itself. Such names are the only ones the walk touches.
bool StaysBelow(fw::FolderItem& dest, fw::String const& name, fw::FolderItem& archive)
{
    int32_t const n = fw::StringCountFields(name, "/");
    fw::Ref<fw::FolderItem> cur(&dest);
    int32_t components = 0;
    for (int32_t i = 1; i <= n; ++i) {
        fw::String const part = fw::StringNthField(name, "/", i);
        if (part.empty())
            continue;
        if (part == fw::String(".") || part == fw::String(".."))
            return false;
        // A link on the way would lead the write somewhere else.
        if (components > 0 && cur->IsLink())
            return false;
        cur = cur->Child(part);
        if (!cur)
            return false;
        ++components;
    }
    return components > 0 && cur->path() != archive.path();
}

// The archive's entries once they have passed every check that can be made
// before anything is touched.
std::vector<ArchiveEntry> CheckedEntries(fw::FolderItem& archive, fw::FolderItem& dest)
{
    std::optional<std::vector<ArchiveEntry>> entries = SurveyArchive(archive.path());
    if (!entries)
        throw InstallFailure{kUnreadable};
    std::string const archiveName = archive.Name().str();
    for (ArchiveEntry const& e : *entries) {
        if (!AcceptableEntryName(e.name, archiveName) || !StaysBelow(dest, fw::String(e.name), archive))
            throw InstallFailure{"The archive holds a name that cannot be installed: " + e.name};
    }
    if (!HasRoomFor(dest.path(), UnpackedSize(*entries)))
        throw InstallFailure{kNoRoom};
    return std::move(*entries);
}

// A file being written beside its destination; removed unless it was
// renamed into place.
class PartFile {
public:
    explicit PartFile(fw::FolderItem& folder)
    {
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string const name =
                std::string(kPartPrefix) + std::to_string(::getpid()) + "-" + std::to_string(++counter);
            item_ = folder.Child(fw::String(name));
            fw::NonNil(item_);
            try {
                stream_ = fw::BinaryStream::Create(item_.get(), false);
                return;
            } catch (fw::Exception const& e) {
                if (e.object().ErrorNumber() != EEXIST)
                    throw InstallFailure{CannotWrite(folder.path(), e.object().ErrorNumber())};
            }
        }
        throw InstallFailure{CannotWrite(folder.path(), EEXIST)};
    }
    ~PartFile()
    {
        if (stream_)
            stream_->Close();
        if (!committed_)
            ::unlink(item_->path().c_str());
    }
    PartFile(PartFile const&) = delete;
    PartFile& operator=(PartFile const&) = delete;

    fw::FolderItem& item() { return *item_; }
    fw::BinaryStream& stream() { return *stream_; }
    void close() { stream_->Close(); }
    void renameTo(fw::FolderItem& target)
    {
        if (std::rename(item_->path().c_str(), target.path().c_str()) != 0)
            throw InstallFailure{CannotWrite(target.path(), errno)};
        committed_ = true;
    }

private:
    fw::Ref<fw::FolderItem> item_;
    fw::Ref<fw::BinaryStream> stream_;
    bool committed_ = false;
};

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
        failInstall(failure.reason);
    } catch (std::exception const& e) {
        failInstall(e.what());
    } catch (...) {
        failInstall("");
    }
}

void UpdateWin::installWithDitto(fw::FolderItem* archive)
{
    App& app = TheApp();
    fw::Ref<fw::FolderItem> folder = fw::NonNil(app.getAppFile("App")).Parent();
    fw::NonNil(folder);
    CleanUpLeftovers(folder->path());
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

    std::string reason;
    if (!SwapInStaged(staging, folder->path(), reason))
        throw InstallFailure{reason};
    finishInstall();
}

void UpdateWin::installEntryByEntry(fw::FolderItem* archive)
{
    if (!archive || !archive->Exists()) {
        fw::RuntimeMsgBox("Zip file not found.");
        return;
    }

    fw::Ref<fw::FolderItem> dest = archive->Parent();
    fw::NonNil(dest);
    CleanUpLeftovers(dest->path());
    std::vector<ArchiveEntry> const entries = CheckedEntries(*archive, *dest);
    walkMade_.clear();
    replacedInstalled_ = false;

    fw::Ref<UnZipDWK> unz = UnZipDWK::New();
    fw::NonNil(unz).Constructor(archive);
    size_t index = 0;
    unz->GoToFirstFile();
    int32_t status = unz->Lasterror();
    while (status == 0) {
        fw::String const name = unz->FileName();
        // The walk must meet the entries that were checked, in their order.
        if (index >= entries.size() || entries[index].name != name.str())
            throw InstallFailure{kUnreadable};
        ArchiveEntry const& expected = entries[index++];
        bool const isFolder = fw::StringDBCSRight(name, 1) == fw::String("/");
        if (!StaysBelow(*dest, name, *archive))
            throw InstallFailure{"The archive holds a name that cannot be installed: " + name.str()};

        fw::Ref<fw::FolderItem> f = getpath(dest.get(), name);
        fw::Ref<UnZipFileInfoDWK> info = unz->FileInfo();
        fw::NonNil(fw::NonNil(info).Date());
        fw::NonNil(StaticText1()).setText(fw::String("Decompressing ") + fw::NonNil(f).Name() +
                                           fw::String("..."));
        if (isFolder)
            installFolder(*f, *info);
        else
            installFile(*unz, *f, *info, expected.size, expected.crc);

        unz->GoToNextFile();
        fw::RuntimeBackgroundTask();
        status = unz->Lasterror();
    }
    if (status != kEndOfList || index != entries.size())
        throw InstallFailure{"The archive is damaged."};
    finishInstall();
}

void UpdateWin::installFolder(fw::FolderItem& f, UnZipFileInfoDWK& info)
{
    if (f.Exists() && f.Directory()) {
        // What this walk made stays; the folder loses only what it held
        // before the walk began.
        if (!walkMade_.count(f.path()))
            clearOldContents(f);
    } else {
        // A file or link of that name goes, whether the old version's or
        // written earlier in this walk: the later entry wins.
        if (f.Exists()) {
            replacedInstalled_ = replacedInstalled_ || !walkMade_.count(f.path());
            deleteFolderItem(&f);
        }
        f.CreateAsFolder();
        if (!f.Directory())
            throw InstallFailure{CannotWrite(f.path(), f.LastErrorCode())};
        walkMade_.insert(f.path());
    }
    f.setModificationDate(info.Date().get());
    f.setCreationDate(info.Date().get());
}

void UpdateWin::installFile(UnZipDWK& unz, fw::FolderItem& f, UnZipFileInfoDWK& info, uint64_t size,
                            uint32_t crc)
{
    fw::Ref<fw::FolderItem> folder = f.Parent();
    PartFile part(fw::NonNil(folder));

    unz.OpenCurrentFile();
    if (unz.Lasterror() != 0)
        throw InstallFailure{"The archive holds an entry that cannot be read: " + unz.FileName().str()};
    // Whole means every byte the archive announces and its CRC, counted
    // here in 64 bits: the plug-in's fields hold only 32.
    uint64_t written = 0;
    uLong sum = ::crc32(0L, nullptr, 0);
    while (true) {
        fw::String const chunk = unz.ReadCurrentFile(kChunkSize);
        try {
            part.stream().Write(chunk);
        } catch (fw::Exception const& e) {
            throw InstallFailure{CannotWrite(f.path(), e.object().ErrorNumber())};
        }
        auto const length = static_cast<uint64_t>(chunk.length());
        sum = ::crc32(sum, reinterpret_cast<Bytef const*>(chunk.data()), static_cast<uInt>(length));
        written += length;
        fw::RuntimeBackgroundTask();
        if (length == 0)
            break;
    }
    unz.CloseCurrentFile();
    part.close();
    if (written != size || static_cast<uint32_t>(sum) != crc)
        throw InstallFailure{"The archive is damaged: " + unz.FileName().str()};

    part.item().setModificationDate(info.Date().get());
    part.item().setCreationDate(info.Date().get());
    // The game must stay runnable here, where a program needs its execute
    // bit: a file made on a Unix system keeps its permission bits.
    if ((info.Version() >> 8) == kMadeOnUnix)
        part.item().setPermissions((info.ExternalFileAttributes() >> 16) & 0777);

    // The rename replaces a file or a link itself; a folder in the way goes
    // first, with everything in it.
    if (f.Exists()) {
        replacedInstalled_ = replacedInstalled_ || !walkMade_.count(f.path());
        if (f.Directory())
            deleteFolderItem(&f);
    }
    part.renameTo(f);
    walkMade_.insert(f.path());
}

void UpdateWin::clearOldContents(fw::FolderItem& folder)
{
    int32_t const n = folder.Count();
    for (int32_t i = n; i >= 1; --i) {
        fw::Ref<fw::FolderItem> child = folder.TrueItem(i);
        fw::NonNil(child);
        if (walkMade_.count(child->path()))
            continue;
        if (child->Directory() && madeBelow(child->path())) {
            clearOldContents(*child);
            continue;
        }
        child->setLocked(false);
        deleteFolderItem(child.get());
        replacedInstalled_ = true;
        fw::RuntimeBackgroundTask();
    }
}

bool UpdateWin::madeBelow(std::string const& folder) const
{
    std::string const prefix = folder + "/";
    auto it = walkMade_.lower_bound(prefix);
    return it != walkMade_.end() && it->starts_with(prefix);
}

void UpdateWin::finishInstall()
{
    App& app = TheApp();
    fw::NonNil(StaticText1()).setText("Launching New Version");
    app.currentVersion = app.newVersion;
    app.saveSettings();
    updateLock_.reset();
    app.launchGame();
    fw::QuitApplication(0);
}

void UpdateWin::failInstall(std::string const& reason)
{
    // Nothing here may fail the run a second time: the user is told, the
    // installed game starts when it is intact, and the run ends with 1.
    try {
        fw::RuntimeMsgBox(fw::String(reason.empty() ? std::string(kNotInstalled)
                                                    : std::string(kNotInstalled) + "\n" + reason));
    } catch (...) {
    }
    updateLock_.reset();
    // macOS never touches the installed bundle before its swap, which
    // either completes or is undone; the walk replaces items one by one.
    if (kTargetMacOS || !replacedInstalled_) {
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
            if (!fw::NonNil(cur).Exists()) {
                cur->CreateAsFolder();
                walkMade_.insert(cur->path());
            }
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
