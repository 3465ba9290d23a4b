#include "UpdateWin.h"

#include "App.h"
#include "BuildTarget.h"
#include "Constants.h"
#include "DesignStream.h"
#include "EventLoop.h"
#include "FailedUpdate.h"
#include "MainWin.h"
#include "Presenter.h"
#include "PropertyStream.h"
#include "Runtime.h"
#include "TextFunctions.h"
#include "UpdateWindowOpener.h"
#include "install/InstallFailure.h"
#include "install/InstallLeftovers.h"
#include "install/InstallNames.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace tarnholt {

fw::ClassInfo const& UpdateWin::Class()
{
    static fw::ClassInfo const info("UpdateWin.UpdateWin", &fw::Window::Class());
    return info;
}

fw::ClassInfo const& UpdateWin::_wrapper_httpsocket1::Class()
{
    static fw::ClassInfo const info("UpdateWin._wrapper_httpsocket1", &fw::HTTPSocket::Class());
    return info;
}

fw::ClassInfo const& UpdateWin::_wrapper_Timer1::Class()
{
    static fw::ClassInfo const info("UpdateWin._wrapper_Timer1", &fw::Timer::Class());
    return info;
}

fw::ClassInfo const& UpdateWin::_wrapper_Timer2::Class()
{
    static fw::ClassInfo const info("UpdateWin._wrapper_Timer2", &fw::Timer::Class());
    return info;
}

fw::String const& UpdateWin::WindowDesign()
{
    static fw::String const design = WindowDesignStream({2, 492, 106, "Updating Tarnholt: Vexmor", true, false});
    return design;
}

fw::String const& UpdateWin::ProgressBar1Design()
{
    static fw::String const design = DesignStream()
                                         .string("Name", "ProgressBar1")
                                         .integer("Index", INT32_MIN)
                                         .integer("Left", 20)
                                         .integer("Top", 53)
                                         .integer("Width", 452)
                                         .integer("Height", 20)
                                         .boolean("LockLeft", true)
                                         .boolean("LockTop", false)
                                         .boolean("LockRight", true)
                                         .boolean("LockBottom", false)
                                         .integer("TabPanelIndex", 0)
                                         .boolean("Visible", true)
                                         .string("HelpTag", "")
                                         .boolean("AutoDeactivate", true)
                                         .boolean("Enabled", true)
                                         .integer("Value", 0)
                                         .integer("Maximum", 1000)
                                         .string("InitialParent", "")
                                         .str();
    return design;
}

fw::String const& UpdateWin::StaticText1Design()
{
    static fw::String const design = DesignStream()
                                         .string("Name", "StaticText1")
                                         .integer("Index", INT32_MIN)
                                         .integer("Left", 20)
                                         .integer("Top", 14)
                                         .integer("Width", 182)
                                         .integer("Height", 32)
                                         .boolean("LockLeft", false)
                                         .boolean("LockTop", false)
                                         .boolean("LockRight", false)
                                         .boolean("LockBottom", false)
                                         .integer("TabPanelIndex", 0)
                                         .integer("TabIndex", 0)
                                         .string("Text", "Download Update")
                                         .integer("TextAlign", 0)
                                         .color("TextColor", 0x00, 0x00, 0x00)
                                         .boolean("Multiline", false)
                                         .boolean("Enabled", true)
                                         .boolean("Visible", true)
                                         .boolean("Selectable", false)
                                         .boolean("Transparent", false)
                                         .string("HelpTag", "")
                                         .boolean("AutoDeactivate", true)
                                         .string("TextFont", "System")
                                         .boolean("Bold", false)
                                         .boolean("Italic", false)
                                         .boolean("Underline", false)
                                         .string("DataSource", "")
                                         .string("DataField", "")
                                         .string("InitialParent", "")
                                         .str();
    return design;
}

fw::String const& UpdateWin::httpsocket1Design()
{
    static fw::String const design = DesignStream()
                                         .string("Address", "")
                                         .string("httpProxyAddress", "")
                                         .integer("httpProxyPort", 0)
                                         .integer("Port", 80)
                                         .boolean("yield", false)
                                         .str();
    return design;
}

fw::String const& UpdateWin::Timer1Design()
{
    static fw::String const design = DesignStream().integer("Mode", 1).integer("Period", 500).str();
    return design;
}

fw::String const& UpdateWin::Timer2Design()
{
    static fw::String const design = DesignStream().integer("Mode", 2).integer("Period", 1000).str();
    return design;
}

UpdateWin::UpdateWin()
{
    addEventHandler(CreateControlsEvent,
                    fw::RuntimeCreateEventImplementation(this, &UpdateWin::CreateControls, "( Window )"));
    addEventHandler(LayoutEvent, fw::RuntimeCreateEventImplementation(this, &UpdateWin::Layout, "( Window )"));
    addEventHandler(CloseEvent, fw::RuntimeCreateEventImplementation(this, &UpdateWin::Event_Close, "( Window )"));
}

void UpdateWin::Layout()
{
    fw::RuntimeMassPropertySetter(this, WindowDesign());
}

void UpdateWin::CreateControls()
{
    _CreateControls0();
}

void UpdateWin::_CreateControls0()
{
    auto bar = __New<fw::ProgressBar>();
    bar->Constructor();
    _AddControl("ProgressBar1", bar.get());
    fw::RuntimeMassPropertySetter(ProgressBar1().get(), ProgressBar1Design());

    auto label = __New<fw::Label>();
    label->Constructor();
    _AddControl("StaticText1", label.get());
    fw::NonNil(StaticText1()).setTextUnit(0);
    fw::RuntimeMassPropertySetter(StaticText1().get(), StaticText1Design());

    auto socket = __New<_wrapper_httpsocket1>();
    socket->Constructor();
    socket->_SetWindow(this);
    _AddControl("httpsocket1", socket.get());
    fw::RuntimeMassPropertySetter(httpsocket1().get(), httpsocket1Design());
    fw::RuntimeAddEventHandler(
        httpsocket1().get(), fw::HTTPSocket::DownloadCompleteEvent, nullptr,
        fw::RuntimeCreateDelegate(this, &UpdateWin::httpsocket1_DownloadComplete,
                                  "( HTTPSocket, String, Int32, InternetHeaders, FolderItem )"));
    fw::RuntimeAddEventHandler(httpsocket1().get(), fw::HTTPSocket::ReceiveProgressEvent, nullptr,
                               fw::RuntimeCreateDelegate(this, &UpdateWin::httpsocket1_ReceiveProgress,
                                                         "( HTTPSocket, Int32, Int32, String )"));
    fw::RuntimeAddEventHandler(httpsocket1().get(), fw::HTTPSocket::ErrorEvent, nullptr,
                               fw::RuntimeCreateDelegate(this, &UpdateWin::httpsocket1_Error, "( HTTPSocket, Int32 )"));
    fw::RuntimeAddEventHandler(httpsocket1().get(), fw::HTTPSocket::HeadersReceivedEvent, nullptr,
                               fw::RuntimeCreateDelegate(this, &UpdateWin::httpsocket1_HeadersReceived,
                                                         "( HTTPSocket, InternetHeaders, Int32 )"));
    fw::RuntimeAddEventHandler(httpsocket1().get(), fw::HTTPSocket::PageReceivedEvent, nullptr,
                               fw::RuntimeCreateDelegate(this, &UpdateWin::httpsocket1_PageReceived,
                                                         "( HTTPSocket, String, Int32, InternetHeaders, String )"));

    auto timer1 = __New<_wrapper_Timer1>();
    timer1->Constructor();
    timer1->_SetWindow(this);
    _AddControl("Timer1", timer1.get());
    fw::RuntimeMassPropertySetter(Timer1().get(), Timer1Design());
    fw::RuntimeAddEventHandler(Timer1().get(), fw::Timer::Action, nullptr,
                               fw::RuntimeCreateDelegate(this, &UpdateWin::Timer1_Action, "( Timer )"));

    auto timer2 = __New<_wrapper_Timer2>();
    timer2->Constructor();
    timer2->_SetWindow(this);
    _AddControl("Timer2", timer2.get());
    fw::RuntimeMassPropertySetter(Timer2().get(), Timer2Design());
    fw::RuntimeAddEventHandler(Timer2().get(), fw::Timer::Action, nullptr,
                               fw::RuntimeCreateDelegate(this, &UpdateWin::Timer2_Action, "( Timer )"));
}

fw::Ref<fw::ProgressBar> UpdateWin::ProgressBar1()
{
    return fw::RuntimeCheckCast<fw::ProgressBar>(_ControlByName("ProgressBar1"));
}

fw::Ref<fw::Label> UpdateWin::StaticText1()
{
    return fw::RuntimeCheckCast<fw::Label>(_ControlByName("StaticText1"));
}

fw::Ref<fw::HTTPSocket> UpdateWin::httpsocket1()
{
    return fw::RuntimeCheckCast<fw::HTTPSocket>(_ControlByName("httpsocket1"));
}

fw::Ref<fw::Timer> UpdateWin::Timer1()
{
    return fw::RuntimeCheckCast<fw::Timer>(_ControlByName("Timer1"));
}

fw::Ref<fw::Timer> UpdateWin::Timer2()
{
    return fw::RuntimeCheckCast<fw::Timer>(_ControlByName("Timer2"));
}

void UpdateWin::startDownload()
{
    fw::Ref<fw::HTTPSocket> socket = httpsocket1();
    fw::NonNil(socket);
    App& app = TheApp();
    target_ = app.getAppFile(kDownloadFileName);
    if (!resume_) {
        resume_.emplace(fw::NonNil(target_).path(), fw::NonNil(app.getAppFile(kDownloadRecordName)).path(),
                        archiveURL().str(), app.newVersion);
        resume_->takeOverEarlierRun();
    }
    fw::CurrentPresenter().retryPending(*this, std::nullopt);
    inGet_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inGet_};
    socket->Get(archiveURL(), target_.get(), checkedDownload());
}

void UpdateWin::Timer1_Action(fw::Timer*)
{
    fetchStatement();
}

void UpdateWin::httpsocket1_ReceiveProgress(fw::HTTPSocket*, int32_t bytesReceived, int32_t totalBytes, fw::String)
{
    // Progress must never break the download: whatever goes wrong here is
    // dropped.
    try {
        fw::Ref<fw::ProgressBar> bar = ProgressBar1();
        fw::NonNil(bar);
        double const q = fw::RuntimeCvtSInt32ToReal64(bytesReceived) / fw::RuntimeCvtSInt32ToReal64(totalBytes);
        double const m = fw::RuntimeCvtSInt32ToReal64(bar->Maximum());
        double const v = q * m;
        // Without a length (total 0) the quotient is not finite: the bar
        // stays where it is.
        if (!std::isfinite(v))
            return;
        bar->setValue(fw::RuntimeCvtReal64ToSInt32(v));
    } catch (...) {
    }
}

void UpdateWin::httpsocket1_DownloadComplete(fw::HTTPSocket*, fw::String, int32_t, fw::InternetHeaders*,
                                             fw::FolderItem*)
{
    if (resume_)
        resume_->complete();
    isDownloaded = true;
}

void UpdateWin::httpsocket1_HeadersReceived(fw::HTTPSocket*, fw::InternetHeaders* headers, int32_t status)
{
    if (resume_)
        resume_->answered(status, headers);
    if (digest_)
        hashKeptPart();
}

void UpdateWin::httpsocket1_Error(fw::HTTPSocket*, int32_t code)
{
    if (isDownloaded)
        return;
    if (!statement_) {
        statementError(code);
        return;
    }
    if (code == fw::HTTPSocket::FileError) {
        // The archive cannot be written (a read-only game folder, a folder
        // in its place, a full disk): every retry would fail the same way,
        // and a retry on a full disk keeps it full. The update has failed.
        std::string const path = fw::NonNil(target_).path();
        if (!inGet_) {
            // What was written before the disk filled is of no use, and
            // holds the room the rest of the system needs.
            if (resume_)
                resume_->discard();
            ::unlink(path.c_str());
        }
        failUpdate(CannotWrite(path, fw::NonNil(httpsocket1()).fileErrorCode()));
        return;
    }
    if (code == fw::HTTPSocket::RefusedError)
        return serverRefused();
    // The server cannot give the rest of what was kept: the next attempt
    // starts over, after the wait any failed attempt earns.
    if (code == fw::HTTPSocket::RangeError && resume_)
        resume_->startOver();
    // How far the attempt got is what it left in the file: what arrived
    // and, on a full disk, no more than what fitted.
    std::error_code ec;
    uintmax_t const reached = target_ ? std::filesystem::file_size(target_->path(), ec) : 0;
    std::optional<uint32_t> const retryAfter =
        code == fw::HTTPSocket::TryLaterError ? fw::NonNil(httpsocket1()).retryAfter() : std::nullopt;
    restartAfter(backoff_.failed(ec ? 0 : reached, retryAfter));
}

// Starts the statement's or the archive's request again, after `waitMs`.
void UpdateWin::restartAfter(int32_t waitMs)
{
    if (waitMs == 0) {
        retryDownload(nullptr);
        return;
    }
    if (!retryTimer_) {
        retryTimer_ = fw::New<fw::Timer>();
        retryTimer_->addEventHandler(fw::Timer::Action,
                                     fw::RuntimeCreateDelegate(this, &UpdateWin::retryDownload, "( Timer )"));
    }
    retryTimer_->setPeriod(waitMs);
    retryTimer_->setMode(fw::Timer::ModeSingle);
    fw::CurrentPresenter().retryPending(*this,
                                        std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs));
}

void UpdateWin::serverRefused()
{
    // An answer that is no archive (404, 204, a redirect that cannot be
    // followed) comes again on every try: nothing of it is kept, and the
    // update ends as every failed update does.
    if (resume_)
        resume_->discard();
    if (target_)
        ::unlink(target_->path().c_str());
    failUpdate("The server refused the update: " + fw::NonNil(httpsocket1()).refusal());
}

void UpdateWin::retryDownload(fw::Timer*)
{
    if (isDownloaded || !isOpen())
        return;
    if (statement_)
        startDownload();
    else
        fetchStatement();
}

void UpdateWin::Timer2_Action(fw::Timer* sender)
{
    if (!isDownloaded)
        return;
    fw::NonNil(sender).setMode(fw::Timer::ModeOff);
    if (!downloadMatches())
        return;
    unzip(TheApp().getAppFile(kDownloadFileName).get());
}

void UpdateWin::Event_Close()
{
    updateLock_.reset();
    if (retryTimer_)
        retryTimer_->setMode(fw::Timer::ModeOff);
    App& app = TheApp();
    app.isRunningAsAdmin = false;
    app.saveSettings();
    MainWinInstance()->doQuit();
}

fw::Ref<UpdateWin> UpdateWinInstance()
{
    fw::Ref<fw::Window> w = fw::RuntimeGetImplicitWindow("UpdateWin.UpdateWin");
    if (!w) {
        auto created = fw::New<UpdateWin>();
        created->Constructor();
        w = created;
    }
    return fw::RuntimeCheckCast<UpdateWin>(w);
}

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
