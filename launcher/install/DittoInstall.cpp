#include "DittoInstall.h"

#include "App.h"
#include "InstallFailure.h"
#include "InstallLeftovers.h"
#include "InstallNames.h"
#include "InstallSteps.h"
#include "KeptAside.h"
#include "StagedSwap.h"
#include "glue/FrameworkPluginClasses.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tarnholt {

void DittoInstall::run(fw::FolderItem* archive)
{
    App& app = TheApp();
    fw::Ref<fw::FolderItem> folder = fw::NonNil(app.getAppFile("App")).Parent();
    fw::NonNil(folder);
    CleanUpBeforeInstall(folder->path());
    std::string const bundle = fw::NonNil(app.getAppFile(app.getAppName(false))).Name().str();
    // The bundle is replaced whole: a link in its place (a game kept on
    // another disk) is moved aside like the bundle itself.
    CheckedEntries(fw::NonNil(archive), *folder, bundle);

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
    StagedSwap swap(staging, folder->path(), bundle, kept);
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
    hooks_.finish(kept);
}

}
