#include "DittoInstall.h"

#include "InstallFailure.h"
#include "InstallNames.h"
#include "InstallSteps.h"
#include "KeptAside.h"
#include "RemoveTree.h"
#include "StagedSwap.h"
#include "glue/FrameworkPluginClasses.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace tarnholt {

void DittoInstall::run(fw::FolderItem* archive)
{
    fw::Ref<fw::FolderItem> folder = fw::New<fw::FolderItem>(target_.gameFolder);
    CleanUpBeforeInstall(folder->path(), target_.recordedVersion);
    std::string const& bundle = target_.game;
    // The bundle is replaced whole: a link in its place (a game kept on
    // another disk) is moved aside like the bundle itself.
    CheckedEntries(fw::NonNil(archive), *folder, bundle);

    std::string staging = folder->path() + "/" + kStagingPrefix + "XXXXXX";
    if (!::mkdtemp(staging.data()))
        throw InstallFailure{CannotWrite(staging, errno)};
    struct RemoveStaging {
        std::string const& path;
        // What cannot go now, the next run's clean-up removes.
        ~RemoveStaging() { fw::RemoveTree(path); }
    } removeStaging{staging};

    fw::Ref<Shell> shell = Shell::New();
    fw::String const command = fw::String("ditto -xk ") + archive->ShellPath() + fw::String(" ") +
                               fw::New<fw::FolderItem>(staging)->ShellPath();
    fw::NonNil(shell).Execute(command);
    if (shell->Result() != 0)
        throw InstallFailure{"The archive could not be unpacked."};
    // The launcher starts the bundle under either name; the installed one
    // is always replaced, so the archive must bring one.
    std::string const& blank = target_.gameWithBlank;
    struct stat st;
    if (::lstat((staging + "/" + bundle).c_str(), &st) != 0 && ::lstat((staging + "/" + blank).c_str(), &st) != 0)
        throw InstallFailure{kNoGame};
    // What is renamed into the game next must be on the disk already.
    MakeDurable(folder->path());

    KeptAside kept(folder->path());
    StagedSwap swap(staging, folder->path(), bundle, kept);
    try {
        kept.begin(target_.newVersion);
        swap.swapIn();
        MakeDurable(folder->path());
        kept.complete();
    } catch (...) {
        PutBackAndRethrow(kept);
    }
    hooks_.finish(kept);
}

}
