// The update window's side of the install step (install/InstallArchive.h):
// it hands the downloaded archive to the build target's installer and ends
// a complete install, recording the new version and starting the new game.

#include "UpdateWin.h"

#include "App.h"
#include "BuildTarget.h"
#include "Constants.h"
#include "EventLoop.h"
#include "Exceptions.h"
#include "Runtime.h"
#include "TextFunctions.h"
#include "install/InstallArchive.h"
#include "install/KeptAside.h"
#include "install/SyncFileSystem.h"
#include "install/UpdateLock.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnholt {

void UpdateWin::unzip(fw::FolderItem* archive)
{
    InstallHooks hooks{
        [this](fw::String const& text) { fw::NonNil(StaticText1()).setText(text); },
        [this](KeptAside& kept) { finishInstall(kept); },
    };
    Installer const installer = kTargetMacOS ? Installer::Ditto : Installer::EntryByEntry;
    if (std::optional<InstallFailure> const failure = InstallArchive(archive, installer, std::move(hooks)))
        failUpdate(NotInstalled(failure->reason), failure->gameIntact);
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
