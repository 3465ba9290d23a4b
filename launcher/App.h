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
    // Starts the game. When it cannot start, says so ("Cannot start the
    // game: ", the program's path and the system's reason) and ends the run
    // with exit status 1 once the event in hand is over; false then.
    virtual bool launchGame();
    virtual void Constructor() {}

    // Whether a game is installed: an item under either bundle name.
    bool gameInstalled();

    // Points dataPath at the content server not chosen for the run, for the
    // rest of the run: the version check's fallback when the chosen one
    // cannot be reached.
    void useOtherServer();

    // Whether the last saveSettings wrote the file. A run that could not
    // record its admin flag must not rely on a later run reading it.
    bool settingsSaved() const { return settingsSaved_; }
    // Whether loadSettings found a settings file it could not read.
    bool settingsUnreadable() const { return settingsReadError_ != 0; }

    fw::Ref<fw::HTTPSocket> versionCheckHTTP;
    int32_t currentVersion = 0;
    bool isRunningAsAdmin = false;
    int32_t newVersion = 0;
    fw::String dataPath;

private:
    fw::Ref<fw::FolderItem> settingsFolder();

    void reportSaveFailure(fw::FolderItem const& file, int error);

    // A settings file that cannot be written is reported once per run.
    bool settingsFailureShown_ = false;
    // Once the file could not be read (this errno), it is not written
    // either: a file we can write but not read would otherwise hold a flag
    // no run ever sees.
    int settingsReadError_ = 0;
    bool settingsSaved_ = false;
};

// The application object, cast to App; raises NilObjectException when there
// is none.
App& TheApp();

}
