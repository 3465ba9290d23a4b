#pragma once

// UpdateWin: the launcher's one visible window. It downloads the game archive
// into the game folder while its progress bar follows, starts the download
// again after every socket error (at once at first, then after growing
// pauses while no attempt gets further than the best before it), and once
// the download is complete hands the archive to the install step (unzip),
// which ends the run. Closing the window ends the run too, and so does a
// target file that cannot be created or written (a full disk is no network
// fault), after a message.

#include "Controls.h"
#include "ControlWrapper.h"
#include "DownloadBackoff.h"
#include "EntryFolder.h"
#include "FolderItem.h"
#include "HTTPSocket.h"
#include "Timer.h"
#include "UpdateLock.h"
#include "Window.h"

#include <memory>
#include <sys/stat.h>
#include <set>
#include <string>
#include <string_view>

namespace fw {
class WriteBehind;
}

namespace tarnholt {

class KeptAside;
class UnZipDWK;
class UnZipFileInfoDWK;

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

    // Design members.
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

    // The designs, as property streams.
    static fw::String const& WindowDesign();
    static fw::String const& ProgressBar1Design();
    static fw::String const& StaticText1Design();
    static fw::String const& httpsocket1Design();
    static fw::String const& Timer1Design();
    static fw::String const& Timer2Design();

private:
    void startDownload();
    void retryDownload(fw::Timer* sender);

    // The install step's own (UpdateWinInstall.cpp).
    void installWithDitto(fw::FolderItem* archive);
    void installEntryByEntry(fw::FolderItem* archive);
    void cleanUpBeforeInstall(std::string const& gameFolder);
    void installFolder(fw::FolderItem& f, UnZipFileInfoDWK& info);
    void installFile(UnZipDWK& unz, fw::FolderItem& f, UnZipFileInfoDWK& info, uint64_t size);
    void makeFoldersOnTheWay(std::string const& dest, std::string_view name);
    void makeFolder(fw::FolderItem& f);
    void makeFolderInPlaceOf(fw::FolderItem& f);
    void moveAside(std::string const& path, struct stat const& st);
    void clearOldContents(std::string const& folder);
    bool undoWalk(std::string const& dest, std::string& reason);
    std::string_view relative(std::string const& path) const;
    bool made(std::string const& path) const;
    void remember(std::string const& path);
    bool madeBelow(std::string const& folder) const;
    void finishInstall(KeptAside& kept);
    void failInstall(std::string const& reason, bool gameIntact);

    // Held from the moment the window opens until the install ends.
    std::unique_ptr<UpdateLock> updateLock_;
    // What the walk created or wrote: no later entry of the same walk
    // deletes it, except an entry of the same name (the later one wins).
    // Paths relative to the destination, whose own path and "/" take the
    // first walkRoot_ bytes of every path below it. Each views the name of
    // the entry that made it (walkName_ while it is installed), or, for a
    // name spelt otherwise ("a//b"), its copy in walkSpelt_: a few bytes an
    // entry, where 20,000 entries count.
    std::set<std::string_view> walkMade_;
    std::set<std::string> walkSpelt_;
    std::string_view walkName_;
    size_t walkRoot_ = 0;
    // The folders of the walk's last entry ("a/b/"), known to be folders,
    // and the one that holds it, open.
    std::string walkFolders_;
    EntryFolder walkEntryFolder_;
    // Forgets both, when folders may have gone.
    void forgetWalkFolders();
    // Where the walk keeps what it replaces of the installed game.
    KeptAside* walkKept_ = nullptr;
    // Writes the walk's large files behind the inflating.
    fw::WriteBehind* walkWriter_ = nullptr;

    // Set while our own Get runs: an error reported from inside it means
    // the target file could not be created, so there is nothing to remove.
    bool inGet_ = false;
    // The file the download writes into.
    fw::Ref<fw::FolderItem> target_;
    DownloadBackoff backoff_;
    fw::Ref<fw::Timer> retryTimer_;
};

// The open UpdateWin, or a new one when none is open.
fw::Ref<UpdateWin> UpdateWinInstance();

}
