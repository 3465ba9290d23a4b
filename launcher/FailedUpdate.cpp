#include "FailedUpdate.h"

#include "App.h"
#include "EventLoop.h"
#include "Runtime.h"
#include "TextFunctions.h"

namespace tarnholt {

void EndFailedUpdate(std::string const& message, bool gameIntact)
{
    // Nothing here may fail the run a second time: the user is told, the
    // installed game starts when it is whole, and the run ends with 1.
    try {
        fw::RuntimeMsgBox(fw::String(message));
    } catch (...) {
    }
    if (gameIntact) {
        try {
            App& app = TheApp();
            // No game at all (a first install failed) is nothing to say more.
            if (app.gameInstalled())
                app.launchGame();
        } catch (...) {
        }
    }
    fw::QuitApplication(1);
}

}
