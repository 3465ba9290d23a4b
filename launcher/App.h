#pragma once

// App: the launcher's application object. Its Open handler chooses the
// content server for the run, loads the settings and asks for the current
// version; it also holds the persistent state (the installed version and one
// flag, kept in "settings.bin"), knows the game folder and starts the game.

#include "Application.h"
#include "FolderItem.h"
#include "HTTPSocket.h"

namespace tarnholt {

class App : public fw::Application {
public:
    App();
    fw::ClassInfo const& classInfo() const override { return Class(); }
    static fw::ClassInfo const& Class();

    virtual void Event_Open();
    // The item of that name in the game folder, which is created when missing.
    virtual fw::Ref<fw::FolderItem> getAppFile(fw::String const& name);
    // The game bundle's file name; True puts a blank before the extension.
    virtual fw::String getAppName(bool withBlank);
    virtual void saveSettings();
    virtual void loadSettings();
    virtual void launchGame();
    virtual void Constructor() {}

    fw::Ref<fw::HTTPSocket> versionCheckHTTP;
    int32_t currentVersion = 0;
    bool isRunningAsAdmin = false;
    int32_t newVersion = 0;
    fw::String dataPath;

private:
    fw::Ref<fw::FolderItem> settingsFolder();

    // A settings file that cannot be written is reported once per run.
    bool settingsFailureShown_ = false;
};

// The application object, cast to App; raises NilObjectException when there
// is none.
App& TheApp();

}
