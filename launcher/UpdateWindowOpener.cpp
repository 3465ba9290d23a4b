#include "UpdateWindowOpener.h"

#include "App.h"
#include "Constants.h"
#include "FailedUpdate.h"
#include "MainWin.h"
#include "Runtime.h"
#include "TextFunctions.h"
#include "UpdateWin.h"
#include "install/InstallFailure.h"
#include "install/InstallLeftovers.h"
#include "install/InstallNames.h"
#include "install/UpdateLock.h"

#include <memory>

namespace tarnholt {

void ShowUpdateWindow()
{
    // One update at a time: while another launcher updates this game, a
    // second one touches neither the download nor the game. Without the
    // lock there is no telling, so the run never updates unlocked.
    fw::Ref<fw::FolderItem> lockFile = TheApp().getAppFile(kUpdateLockName);
    auto lock = std::make_unique<UpdateLock>(fw::NonNil(lockFile).path());
    if (int const error = lock->openError()) {
        // A game folder we cannot write (a read-only mount, another user's)
        // is no update of someone else's: say what stands in the way.
        EndFailedUpdate(CannotWrite(lockFile->path(), error), true);
        return;
    }
    if (!lock->taken()) {
        fw::RuntimeMsgBox("An update is already running.");
        MainWinInstance()->doQuit();
        return;
    }
    // What a killed install kept aside goes back at once, before the
    // download, so that the game is whole even if this run ends early; a
    // game that cannot be made whole again is not updated either. What else
    // it left, the install removes.
    Leftovers const left = CleanUpLeftovers(fw::NonNil(lockFile->Parent()).path(),
                                            static_cast<int16_t>(TheApp().currentVersion));
    if (!left.notPutBack.empty()) {
        EndFailedUpdate(NotPutBack(left.notPutBack), false);
        return;
    }
    fw::Ref<UpdateWin> w = UpdateWinInstance();
    w->holdUpdateLock(std::move(lock));
    w->Show();
}

}
