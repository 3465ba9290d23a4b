#include "versionCheck.h"

#include "App.h"
#include "BuildTarget.h"
#include "Constants.h"
#include "EventLoop.h"
#include "FailedUpdate.h"
#include "MainWin.h"
#include "Relaunch.h"
#include "Runtime.h"
#include "TextFunctions.h"
#include "UpdateRight.h"
#include "UpdateWindowOpener.h"
#include "VersionText.h"
#include "install/InstallFailure.h"
#include "install/InstallLeftovers.h"

#include <chrono>
#include <optional>

namespace tarnholt {

namespace {

// The whole version request must be over by then: a server that sends the
// page a byte at a time would otherwise keep the run waiting for ever. Past
// it the socket reports a lost connection, and the run ends as for no answer.
constexpr std::chrono::milliseconds kVersionDeadline{60000};

void stopWithConnectionMessage()
{
    fw::RuntimeBeep();
    fw::RuntimeMsgBox("Internet connection required!");
    MainWinInstance()->doQuit();
}

void openUpdateWindow(int16_t version)
{
    TheApp().newVersion = version;
    ShowUpdateWindow();
}

}

fw::ClassInfo const& versionCheck::Class()
{
    static fw::ClassInfo const info("versionCheck", &fw::HTTPSocket::Class());
    return info;
}

versionCheck::versionCheck()
{
    setDeadline(kVersionDeadline);
    addEventHandler(PageReceivedEvent,
                    fw::RuntimeCreateEventImplementation(this, &versionCheck::Event_PageReceived,
                                                         "( HTTPSocket, String, Int32, InternetHeaders, String )"));
    addEventHandler(ErrorEvent, fw::RuntimeCreateEventImplementation(this, &versionCheck::Event_Error,
                                                                     "( HTTPSocket, Int32 )"));
}

void versionCheck::Event_PageReceived(fw::String, int32_t status, fw::InternetHeaders*, fw::String body)
{
    receivedData = true;
    // A server's error page, or a page that names no version (a captive
    // portal's, say), is no answer at all.
    bool const success = status >= 200 && status < 300;
    std::optional<int16_t> const version = VersionFromPage(body.view());
    if (!version || !success) {
        stopWithConnectionMessage();
        return;
    }

    App& app = TheApp();
    if (*version == app.currentVersion) {
        // A run killed during an install left the game half new: what it
        // kept aside goes back first. A game that cannot be made whole
        // again does not start; the next run tries again.
        std::string const notBack = PutBackBeforeLaunch(fw::NonNil(fw::NonNil(app.getAppFile("App")).Parent()).path(),
                                                        static_cast<int16_t>(app.currentVersion));
        if (!notBack.empty()) {
            EndFailedUpdate(NotPutBack(notBack), false);
            return;
        }
        app.launchGame();
        MainWinInstance()->doQuit();
        return;
    }

    if constexpr (kTargetMacOS) {
        fw::Ref<fw::FolderItem> executable = app.ExecutableFile();
        bool const ok = authorizeUpdate(&fw::NonNil(executable), NewEmptyStringArray().get());
        if (ok)
            openUpdateWindow(*version);
        else
            MainWinInstance()->doQuit();
    } else {
        if (app.isRunningAsAdmin) {
            openUpdateWindow(*version);
            return;
        }
        fw::Ref<fw::FolderItem> executable = app.ExecutableFile();
        fw::NonNil(executable);
        fw::Ref<fw::Object> arguments = NewEmptyStringArray();
        // The flag is recorded only once the right is granted: a run killed
        // while the request waits must leave the next run asking again.
        if (!authorizeUpdate(executable.get(), arguments.get())) {
            MainWinInstance()->doQuit();
            return;
        }
        app.isRunningAsAdmin = true;
        app.saveSettings();
        // The granted right is used by a new run, which reads the flag and
        // updates at once. When the flag could not be recorded that run
        // would ask again, and again: this run updates itself instead, as it
        // does when the new run cannot be started.
        if (!app.settingsSaved() ||
            !Relaunch(*executable, fw::NonNil(fw::RuntimeCheckCast<fw::StringArray>(arguments)))) {
            openUpdateWindow(*version);
            return;
        }
        MainWinInstance()->doQuit();
    }
}

void versionCheck::Event_Error(int32_t code)
{
    if (receivedData)
        return;
    // The run's server is down or in trouble, and the other may not be: the
    // whole run (the version, then the update) turns to it.
    bool const unreachable = code == LostConnection || code == NameResolutionError || code == TryLaterError;
    if (unreachable && !triedOtherServer_) {
        triedOtherServer_ = true;
        App& app = TheApp();
        app.useOtherServer();
        Get(app.dataPath + fw::String(kVersionFileName));
        return;
    }
    stopWithConnectionMessage();
}

}
