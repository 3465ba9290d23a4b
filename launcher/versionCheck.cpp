#include "versionCheck.h"

#include "App.h"
#include "BuildTarget.h"
#include "EventLoop.h"
#include "MainWin.h"
#include "Relaunch.h"
#include "Runtime.h"
#include "TextFunctions.h"
#include "UpdateRight.h"
#include "UpdateWindowOpener.h"
#include "install/InstallFailure.h"
#include "install/InstallLeftovers.h"

#include <chrono>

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

void openUpdateWindow(fw::String const& body)
{
    TheApp().newVersion = fw::RuntimeCvtReal64ToSInt32(fw::StringVal(body));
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
    // A server's error page is no version: treat it like no answer at all.
    bool const success = status >= 200 && status < 300;
    if (body.empty() || !success) {
        stopWithConnectionMessage();
        return;
    }

    App& app = TheApp();
    double const v = fw::StringVal(body);
    double const c = fw::RuntimeCvtSInt32ToReal64(app.currentVersion);
    if (v == c) {
        // A run killed during an install left the game half new: what it
        // kept aside goes back first. A game that cannot be made whole
        // again does not start; the next run tries again.
        std::string const notBack = PutBackBeforeLaunch(fw::NonNil(fw::NonNil(app.getAppFile("App")).Parent()).path(),
                                                        static_cast<int16_t>(app.currentVersion));
        if (!notBack.empty()) {
            fw::RuntimeMsgBox(fw::String(NotPutBack(notBack)));
            fw::QuitApplication(1);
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
            openUpdateWindow(body);
        else
            MainWinInstance()->doQuit();
    } else {
        if (app.isRunningAsAdmin) {
            openUpdateWindow(body);
            return;
        }
        app.isRunningAsAdmin = true;
        app.saveSettings();
        bool const flagSaved = app.settingsSaved();
        fw::Ref<fw::FolderItem> executable = app.ExecutableFile();
        fw::NonNil(executable);
        fw::Ref<fw::Object> arguments = NewEmptyStringArray();
        if (!authorizeUpdate(executable.get(), arguments.get())) {
            // A refusal must not turn into a grant on the next run.
            app.isRunningAsAdmin = false;
            app.saveSettings();
            MainWinInstance()->doQuit();
            return;
        }
        // The granted right is used by a new run, which reads the flag and
        // updates at once. When the flag could not be recorded that run
        // would ask again, and again: this run updates itself instead, as it
        // does when the new run cannot be started.
        if (!flagSaved || !Relaunch(*executable, fw::NonNil(fw::RuntimeCheckCast<fw::StringArray>(arguments)))) {
            openUpdateWindow(body);
            return;
        }
        MainWinInstance()->doQuit();
    }
}

void versionCheck::Event_Error(int32_t)
{
    if (!receivedData)
        stopWithConnectionMessage();
}

}
