#include "UpdateWin.h"

#include "App.h"
#include "BuildTarget.h"
#include "Constants.h"
#include "EventLoop.h"
#include "FailedUpdate.h"
#include "MainWin.h"
#include "Presenter.h"
#include "Runtime.h"
#include "TextFunctions.h"
#include "install/InstallFailure.h"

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

void UpdateWin::failUpdate(std::string const& message, bool gameIntact)
{
    if (retryTimer_)
        retryTimer_->setMode(fw::Timer::ModeOff);
    // The game may start before the run ends: it must not find us holding
    // the lock.
    updateLock_.reset();
    EndFailedUpdate(message, gameIntact);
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

void UpdateWin::holdUpdateLock(std::unique_ptr<UpdateLock> lock)
{
    updateLock_ = std::move(lock);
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

}
