// The update window's side of the install step (install/InstallArchive.h):
// it hands the downloaded archive to the build target's installer and ends
// a complete install, recording the new version and starting the new game.

#include "UpdateWin.h"

#include "App.h"
#include "BuildTarget.h"
#include "Constants.h"
#include "EventLoop.h"
#include "Exceptions.h"
#include "RemoveTree.h"
#include "Runtime.h"
#include "TextFunctions.h"
#include "install/EntryPaths.h"
#include "install/InstallArchive.h"
#include "install/KeptAside.h"
#include "install/SyncFileSystem.h"
#include "install/UpdateLock.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnholt {

void UpdateWin::unzip(fw::FolderItem* archive)
{
    InstallHooks hooks{
        [this](fw::String const& text) { fw::NonNil(StaticText1()).setText(text); },
        [this](KeptAside& kept) { finishInstall(kept); },
    };
    // The installer is told the game as values: it knows nothing of the
    // application object.
    auto const target = [] {
        App& app = TheApp();
        return InstallTarget{
            fw::NonNil(fw::NonNil(app.getAppFile("App")).Parent()).path(),
            app.getAppName(false).str(),
            app.getAppName(true).str(),
            static_cast<int16_t>(app.currentVersion),
            static_cast<int16_t>(app.newVersion),
        };
    };
    Installer const installer = kTargetMacOS ? Installer::Ditto : Installer::EntryByEntry;
    if (std::optional<InstallFailure> const failure = InstallArchive(archive, installer, target, std::move(hooks)))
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
