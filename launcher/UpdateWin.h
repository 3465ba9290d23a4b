#pragma once

// UpdateWin: the launcher's one visible window. It fetches and checks the
// archive's signed statement, then downloads the game archive into the game
// folder while its progress bar follows, starts either again after every
// socket error (at once at first, then after growing pauses while no attempt
// gets further than the best before it), and once the download is complete
// and matches its statement hands the archive to the install step (unzip),
// which ends the run. Closing the window ends the run too. A target file
// that cannot be created or written (a full disk is no network fault)
// fails the update, as every failed update ends (failUpdate), and so does
// a server that refuses the archive (an answer that is no archive and will
// not become one), or a statement or download that does not pass its
// check; a server in trouble (408, 429, 5xx) is asked again like a dropped
// connection, no sooner than it asked for. A restart asks only for the rest
// of the archive when the server allows it, and a later run goes on from
// what an earlier one received (DownloadResume).

#include "Controls.h"
#include "ControlWrapper.h"
#include "DownloadBackoff.h"
#include "DownloadResume.h"
#include "FolderItem.h"
#include "HTTPSocket.h"
#include "Timer.h"
#include "Window.h"
#include "install/UpdateLock.h"
#include "signing/UpdateStatement.h"

#include <memory>
#include <optional>
#include <string>

namespace tarnholt {

class ArchiveDigest;
class KeptAside;

class UpdateWin : public fw::Window {
public:
    class _wrapper_httpsocket1 : public ControlWrapper<fw::HTTPSocket> {
    public:
        fw::ClassInfo const& classInfo() const override { return Class(); }
        static fw::ClassInfo const& Class();
    };
    class _wrapper_Timer1 : public ControlWrapper<fw::Timer> {
    public:
        fw::ClassInfo const& classInfo() const override { return Class(); }
        static fw::ClassInfo const& Class();
    };
    class _wrapper_Timer2 : public ControlWrapper<fw::Timer> {
    public:
        fw::ClassInfo const& classInfo() const override { return Class(); }
        static fw::ClassInfo const& Class();
    };

    UpdateWin();
    fw::ClassInfo const& classInfo() const override { return Class(); }
    static fw::ClassInfo const& Class();
    std::string implicitName() const override { return "UpdateWin.UpdateWin"; }

    // Design members (UpdateWinDesign.cpp).
    virtual void Layout();
    virtual void CreateControls();
    virtual void _CreateControls0();
    virtual fw::Ref<fw::ProgressBar> ProgressBar1();
    virtual fw::Ref<fw::Label> StaticText1();
    virtual fw::Ref<fw::HTTPSocket> httpsocket1();
    virtual fw::Ref<fw::Timer> Timer1();
    virtual fw::Ref<fw::Timer> Timer2();

    // Handlers.
    virtual void httpsocket1_DownloadComplete(fw::HTTPSocket* sender, fw::String url, int32_t status,
                                              fw::InternetHeaders* headers, fw::FolderItem* file);
    virtual void httpsocket1_ReceiveProgress(fw::HTTPSocket* sender, int32_t bytesReceived, int32_t totalBytes,
                                             fw::String newData);
    virtual void httpsocket1_Error(fw::HTTPSocket* sender, int32_t code);
    // The signed statement's page (UpdateWinStatement.cpp).
    virtual void httpsocket1_PageReceived(fw::HTTPSocket* sender, fw::String url, int32_t status,
                                          fw::InternetHeaders* headers, fw::String body);
    virtual void httpsocket1_HeadersReceived(fw::HTTPSocket* sender, fw::InternetHeaders* headers, int32_t status);
    virtual void Timer1_Action(fw::Timer* sender);
    virtual void Timer2_Action(fw::Timer* sender);
    virtual void Event_Close();

    // The install step (UpdateWinInstall.cpp).
    virtual void unzip(fw::FolderItem* archive);
    virtual fw::Ref<fw::FolderItem> getpath(fw::FolderItem* base, fw::String const& path);
    virtual void deleteFolderItem(fw::FolderItem* item);
    virtual void deletefolder(fw::FolderItem* folder);
    // Takes the update lock that the opener acquired for this window.
    void holdUpdateLock(std::unique_ptr<UpdateLock> lock);

    bool isDownloaded = false;

    // The designs, as property streams (UpdateWinDesign.cpp).
    static fw::String const& WindowDesign();
    static fw::String const& ProgressBar1Design();
    static fw::String const& StaticText1Design();
    static fw::String const& httpsocket1Design();
    static fw::String const& Timer1Design();
    static fw::String const& Timer2Design();

private:
    void startDownload();
    void retryDownload(fw::Timer* sender);
    void restartAfter(int32_t waitMs);
    void serverRefused();

    // The signed statement (UpdateWinStatement.cpp): fetched and checked
    // before the archive, which must match it before it is installed.
    fw::String archiveURL() const;
    void fetchStatement();
    void statementError(int32_t code);
    fw::HTTPSocket::DownloadOptions checkedDownload();
    void hashKeptPart();
    bool downloadMatches();

    // The install step's own (UpdateWinInstall.cpp): the installers in
    // install/ report back here.
    void finishInstall(KeptAside& kept);

public:
    // How every update that fails after the version check ends: its message,
    // the installed game started when it is whole, exit status 1
    // (FailedUpdate.h); the window lets go of its lock and retries first.
    void failUpdate(std::string const& message, bool gameIntact = true);

private:

    // Held from the moment the window opens until the install ends.
    std::unique_ptr<UpdateLock> updateLock_;
    // Set while our own Get runs: an error reported from inside it means
    // the target file could not be created, so there is nothing to remove.
    bool inGet_ = false;
    // The file the download writes into.
    fw::Ref<fw::FolderItem> target_;
    DownloadBackoff backoff_;
    fw::Ref<fw::Timer> retryTimer_;
    // Set once the statement passed its checks; the archive comes after.
    std::optional<UpdateStatement> statement_;
    DownloadBackoff statementBackoff_;
    // The hash of the download in flight, fed on the download's own thread.
    std::shared_ptr<ArchiveDigest> digest_;
    // Made at the first attempt, when the URL and the version are known.
    std::optional<DownloadResume> resume_;
    // Whether a download that went on from a kept part and did not match
    // was fetched whole once more.
    bool wholeRetried_ = false;
};

// The open UpdateWin, or a new one when none is open.
fw::Ref<UpdateWin> UpdateWinInstance();

}
