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
#include "RemoveTree.h"
#include "Runtime.h"
#include "install/DittoInstall.h"
#include "install/EntryByEntryInstall.h"
#include "install/EntryPaths.h"
#include "install/InstallFailure.h"
#include "install/KeptAside.h"
#include "install/SyncFileSystem.h"
#include "install/UpdateLock.h"

#include <string>
#include <string_view>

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
        App& app = TheApp();
        InstallTarget target{
            fw::NonNil(fw::NonNil(app.getAppFile("App")).Parent()).path(),
            app.getAppName(false).str(),
            app.getAppName(true).str(),
            static_cast<int16_t>(app.currentVersion),
            static_cast<int16_t>(app.newVersion),
        };
        InstallHooks hooks{
            [this](fw::String const& text) { fw::NonNil(StaticText1()).setText(text); },
            [this](KeptAside& kept) { finishInstall(kept); },
        };
        if constexpr (kTargetMacOS)
            DittoInstall(std::move(target), std::move(hooks)).run(archive);
        else
            EntryByEntryInstall(std::move(target), std::move(hooks)).run(archive);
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

// The three members below are the window's by its design; the installers
// in install/ resolve and remove items themselves, with the same rules.

fw::Ref<fw::FolderItem> UpdateWin::getpath(fw::FolderItem* base, fw::String const& path)
{
    // As the walk resolves an entry's name (EntryPaths.h): empty parts
    // dropped, the folders on the way made, never the item itself.
    std::string const from = fw::NonNil(base).path();
    std::string const target = Below(from, path.view());
    if (target != from && !base->Exists())
        base->CreateAsFolder();
    std::string known;
    EachNewFolder(known, path.view(), [&](std::string_view folder) {
        fw::Ref<fw::FolderItem> f = fw::New<fw::FolderItem>(Below(from, folder));
        if (!f->Exists())
            f->CreateAsFolder();
        return true;
    });
    return fw::New<fw::FolderItem>(target);
}

void UpdateWin::deleteFolderItem(fw::FolderItem* item)
{
    deletefolder(item);
}

void UpdateWin::deletefolder(fw::FolderItem* folder)
{
    // A file or a link goes itself; a folder with everything in it, locked
    // items included. What cannot go stays.
    fw::RemoveTree(fw::NonNil(folder).path());
}

}
