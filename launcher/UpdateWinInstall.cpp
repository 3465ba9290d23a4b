// The install step: turns the downloaded archive into the installed game and
// ends the run. The installers themselves are in install/: ditto with a
// staged swap on macOS (DittoInstall.h), the archive plug-in's walk entry by
// entry on the other target (EntryByEntryInstall.h).
//
// Before anything is touched the archive's names and the room on the disk
// are checked. Nothing of the installed game is lost before the new one is
// whole: what the install replaces or deletes is kept aside (KeptAside.h).
// An install that does not complete puts it all back, says so, records
// nothing, starts the installed game and ends the run with exit status 1;
// one that completes is made durable before the new version is recorded.

#include "UpdateWin.h"

#include "App.h"
#include "BuildTarget.h"
#include "Constants.h"
#include "EventLoop.h"
#include "FailedUpdate.h"
#include "Exceptions.h"
#include "Runtime.h"
#include "TextFunctions.h"
#include "install/DittoInstall.h"
#include "install/EntryByEntryInstall.h"
#include "install/InstallFailure.h"
#include "install/KeptAside.h"
#include "install/SyncFileSystem.h"
#include "install/UpdateLock.h"

#include <string>
#include <vector>

namespace tarnholt {

namespace {

constexpr char kNotInstalled[] = "The update could not be installed.";
constexpr char kZipFileNotFound[] = "Zip file not found.";

}

void UpdateWin::holdUpdateLock(std::unique_ptr<UpdateLock> lock)
{
    updateLock_ = std::move(lock);
}

void UpdateWin::unzip(fw::FolderItem* archive)
{
    // The downloaded archive gone before its install (removed by hand, a
    // clean-up of the cache) is a failed install like any other.
    if (!archive || !archive->Exists()) {
        failInstall(kZipFileNotFound, true);
        return;
    }
    try {
        InstallHooks hooks{
            [this](fw::String const& text) { fw::NonNil(StaticText1()).setText(text); },
            [this](KeptAside& kept) { finishInstall(kept); },
        };
        if constexpr (kTargetMacOS)
            DittoInstall(std::move(hooks)).run(archive);
        else
            EntryByEntryInstall(std::move(hooks)).run(archive);
    } catch (InstallFailure const& failure) {
        failInstall(failure.reason, failure.gameIntact);
    } catch (std::exception const& e) {
        failInstall(e.what(), true);
    } catch (...) {
        failInstall("", true);
    }
}

void UpdateWin::finishInstall(KeptAside& kept)
{
    App& app = TheApp();
    fw::NonNil(StaticText1()).setText("Launching New Version");
    app.currentVersion = app.newVersion;
    app.saveSettings();
    // The recorded version decides whether what was kept aside ever goes
    // back: once it is on the disk, never. Until then a run killed here, or
    // settings that could not be saved, leave the old game to come back.
    fw::Ref<fw::FolderItem> settings = fw::SpecialFolder::Preferences();
    bool const recorded =
        app.settingsSaved() && settings
        && SyncFileSystem(fw::NonNil(settings->Child(fw::String(kSettingsFolderName))).path()) == 0;
    bool const committed = recorded && kept.commit();
    // The new game starts first: deleting what it replaced can take a while
    // with many old files, and nothing waits for it but the lock.
    try {
        app.launchGame();
    } catch (...) {
        if (committed)
            kept.drop();
        throw;
    }
    if (committed)
        kept.drop();
    updateLock_.reset();
    fw::QuitApplication(0);
}

void UpdateWin::failInstall(std::string const& reason, bool gameIntact)
{
    failUpdate(reason.empty() ? std::string(kNotInstalled) : std::string(kNotInstalled) + "\n" + reason, gameIntact);
}

void UpdateWin::failUpdate(std::string const& message, bool gameIntact)
{
    if (retryTimer_)
        retryTimer_->setMode(fw::Timer::ModeOff);
    // The game may start before the run ends: it must not find us holding
    // the lock.
    updateLock_.reset();
    EndFailedUpdate(message, gameIntact);
}

fw::Ref<fw::FolderItem> UpdateWin::getpath(fw::FolderItem* base, fw::String const& path)
{
    int32_t const n = fw::StringCountFields(path, "/");
    fw::Ref<fw::FolderItem> cur(base);
    for (int32_t i = 1; i <= n; ++i) {
        fw::String const part = fw::StringNthField(path, "/", i);
        if (!part.empty()) {
            // The walk makes its folders itself
            // (EntryByEntryInstall::makeFoldersOnTheWay).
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
