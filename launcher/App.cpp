#include "App.h"

#include "BinaryStream.h"
#include "BuildTarget.h"
#include "Constants.h"
#include "DownloadRecord.h"
#include "EventLoop.h"
#include "Exceptions.h"
#include "FailedUpdate.h"
#include "Runtime.h"
#include "TextFunctions.h"
#include "install/InstallFailure.h"
#include "install/InstallLeftovers.h"
#include "versionCheck.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace tarnholt {

namespace {

bool IsIOException(fw::Exception const& e) { return e.object().classInfo().isA(fw::IOException::Class()); }

// Opening a FIFO would wait for a writer, and a folder or a device holds no
// settings: only a regular file (or a link to one) is read. 0, or why not.
int NotARegularFile(std::string const& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

// The base URL of the server that an earlier run's cut download came from,
// when it is one of ours.
std::optional<std::string_view> CutDownloadServer(std::string const& gameFolder)
{
    std::optional<DownloadRecord> const record = DownloadRecord::Read(gameFolder + "/" + kDownloadRecordName);
    if (!record)
        return std::nullopt;
    for (std::string_view const base : {std::string_view(kPrimaryBaseURL), std::string_view(kSecondaryBaseURL)})
        if (record->url.starts_with(base))
            return base;
    return std::nullopt;
}

int ErrorOf(fw::Exception const& e) { return e.object().ErrorNumber() != 0 ? e.object().ErrorNumber() : EIO; }

}

fw::ClassInfo const& App::Class()
{
    static fw::ClassInfo const info("App", &fw::Application::Class());
    return info;
}

App::App()
{
    addEventHandler(OpenEvent, fw::RuntimeCreateEventImplementation(this, &App::Event_Open, "( Application )"));
}

void App::Event_Open()
{
    // One server for the run, chosen at random to share the load; the
    // version check turns to the other once when this one cannot be reached.
    double r = fw::RuntimeRound(fw::rnd());
    dataPath = fw::String(r == 0 ? kPrimaryBaseURL : kSecondaryBaseURL);
    // A download an earlier run left cut short goes on only from the URL it
    // came from: that run's server is asked first.
    fw::Ref<fw::FolderItem> game = fw::NonNil(fw::SpecialFolder::InternetCache()).Child(fw::String(kGameFolderName));
    if (auto const server = CutDownloadServer(fw::NonNil(game).path()))
        dataPath = fw::String(*server);

    loadSettings();
    // Unreadable settings would read as no game, and every launch would
    // download and install it again: the player is told what to fix, and
    // the installed game starts as it is.
    if (settingsUnreadable()) {
        if (gameInstalled()) {
            // Without the recorded version a killed install's new game
            // cannot be trusted: the old one is put back.
            std::string const notBack = PutBackBeforeLaunch(fw::NonNil(fw::NonNil(getAppFile("App")).Parent()).path(),
                                                            static_cast<int16_t>(currentVersion));
            if (!notBack.empty()) {
                EndFailedUpdate(NotPutBack(notBack), false);
                return;
            }
            launchGame();
        }
        fw::QuitApplication(1);
        return;
    }

    auto check = fw::New<versionCheck>();
    check->Constructor();
    versionCheckHTTP = check;
    check->Get(dataPath + fw::String(kVersionFileName));
}

fw::Ref<fw::FolderItem> App::getAppFile(fw::String const& name)
{
    fw::Ref<fw::FolderItem> cache = fw::SpecialFolder::InternetCache();
    fw::Ref<fw::FolderItem> game = fw::NonNil(cache).Child(fw::String(kGameFolderName));
    if (!fw::NonNil(game).Exists())
        game->CreateAsFolder();
    return game->Child(name);
}

fw::String App::getAppName(bool withBlank)
{
    fw::String const name = kTargetMacOS ? "Tarnholt - Vexmor" : "Tarnholt Vexmor";
    fw::String const extension = kTargetMacOS ? ".app" : ".exe";
    return name + (withBlank ? fw::String(" ") : fw::String()) + extension;
}

fw::Ref<fw::FolderItem> App::settingsFolder()
{
    fw::Ref<fw::FolderItem> prefs = fw::SpecialFolder::Preferences();
    fw::Ref<fw::FolderItem> folder = fw::NonNil(prefs).Child(fw::String(kSettingsFolderName));
    if (!fw::NonNil(folder).Exists())
        folder->CreateAsFolder();
    return folder;
}

void App::loadSettings()
{
    fw::Ref<fw::FolderItem> file = settingsFolder()->Child(fw::String(kSettingsFileName));
    if (fw::NonNil(file).Exists()) {
        // Settings that cannot be read must not end every run before it
        // starts: the user is told, and the run goes on as on a first run.
        int32_t const versionBefore = currentVersion;
        bool const adminBefore = isRunningAsAdmin;
        try {
            if (int const error = NotARegularFile(file->path()))
                fw::RaiseIOException(error, "not a file: " + file->path());
            fw::Ref<fw::BinaryStream> s = fw::BinaryStream::Open(file.get(), false);
            if (s) {
                currentVersion = s->ReadInt16();
                isRunningAsAdmin = s->ReadBoolean();
                s->Close();
            }
        } catch (fw::Exception const& e) {
            if (!IsIOException(e))
                throw;
            currentVersion = versionBefore;
            isRunningAsAdmin = adminBefore;
            settingsReadError_ = ErrorOf(e);
            fw::RuntimeMsgBox(fw::String("Cannot read the settings: ") + fw::String(file->path()));
        }
    }
    fw::Ref<fw::FolderItem> game = fw::NonNil(fw::SpecialFolder::InternetCache()).Child(fw::String(kGameFolderName));
    if (!fw::NonNil(game).Exists())
        currentVersion = -1;
}

void App::saveSettings()
{
    fw::Ref<fw::FolderItem> file = settingsFolder()->Child(fw::String(kSettingsFileName));
    fw::NonNil(file);
    settingsSaved_ = false;
    if (settingsReadError_ != 0) {
        reportSaveFailure(*file, settingsReadError_);
        return;
    }
    // A settings file that cannot be written (a read-only folder, a full
    // disk) must not end the run before the game starts: the user is told
    // once, and the next run simply reads what is there.
    try {
        fw::Ref<fw::BinaryStream> s = file->Exists() ? fw::BinaryStream::Open(file.get(), true)
                                                     : fw::BinaryStream::Create(file.get(), false);
        if (!s)
            return;
        s->WriteInt16(static_cast<int16_t>(currentVersion & 0xFFFF));
        s->WriteBoolean(isRunningAsAdmin);
        s->Close();
        settingsSaved_ = true;
    } catch (fw::Exception const& e) {
        if (!IsIOException(e))
            throw;
        reportSaveFailure(*file, ErrorOf(e));
    }
}

void App::reportSaveFailure(fw::FolderItem const& file, int error)
{
    if (settingsFailureShown_)
        return;
    settingsFailureShown_ = true;
    fw::RuntimeMsgBox(fw::String("Cannot save the settings: " + file.path() + ": " + std::strerror(error)));
}

bool App::launchGame()
{
    fw::Ref<fw::FolderItem> f = getAppFile(getAppName(false));
    if (!fw::NonNil(f).Exists())
        f = getAppFile(getAppName(true));
    fw::NonNil(f).Launch(true);
    if (int const error = f->LastErrorCode()) {
        fw::RuntimeMsgBox(fw::String("Cannot start the game: " + f->ProgramPath() + ": " + std::strerror(error)));
        fw::QuitApplication(1);
        return false;
    }
    return true;
}

bool App::gameInstalled()
{
    // Asked where nothing may be created: the game folder is only looked at.
    fw::Ref<fw::FolderItem> game = fw::NonNil(fw::SpecialFolder::InternetCache()).Child(fw::String(kGameFolderName));
    if (!fw::NonNil(game).Exists())
        return false;
    for (bool const blank : {false, true})
        if (fw::NonNil(game->Child(getAppName(blank))).Exists())
            return true;
    return false;
}

void App::useOtherServer()
{
    dataPath = fw::String(dataPath.view() == kPrimaryBaseURL ? kSecondaryBaseURL : kPrimaryBaseURL);
}

App& TheApp()
{
    return fw::NonNil(fw::RuntimeCheckCast<App>(fw::RuntimeApplication()));
}

}
