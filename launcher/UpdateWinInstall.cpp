// The install step: turns the downloaded archive into the installed game and
// ends the run. On macOS the system tool ditto unpacks the whole archive; on
// the other target the archive plug-in walks it entry by entry. Both end in
// the same tail; one handler covers the whole step and quits with exit code 0
// whatever went wrong.
//
// The new version is recorded only when the install really succeeded, so an
// interrupted or partial install is repeated by the next run.

#include "UpdateWin.h"

#include "App.h"
#include "BinaryStream.h"
#include "BuildTarget.h"
#include "Constants.h"
#include "EventLoop.h"
#include "FrameworkPluginClasses.h"
#include "Runtime.h"
#include "TextFunctions.h"
#include "ZarvelClasses.h"

#include <vector>

namespace tarnholt {

namespace {

constexpr int32_t kChunkSize = 100000;
constexpr int32_t kEndOfList = -100;
constexpr int32_t kMadeOnUnix = 3;

// Whether an entry name names an item strictly below the destination that
// can be written without following a link, and that is not the archive
// itself. Such names are the only ones the walk touches.
bool StaysBelow(fw::FolderItem& dest, fw::String const& name, fw::FolderItem& archive)
{
    int32_t const n = fw::StringCountFields(name, "/");
    fw::Ref<fw::FolderItem> cur(&dest);
    int32_t components = 0;
    for (int32_t i = 1; i <= n; ++i) {
        fw::String const part = fw::StringNthField(name, "/", i);
        if (part.empty())
            continue;
        if (part == fw::String(".") || part == fw::String(".."))
            return false;
        // A link on the way would lead the write somewhere else.
        if (components > 0 && cur->IsLink())
            return false;
        cur = cur->Child(part);
        if (!cur)
            return false;
        ++components;
    }
    return components > 0 && cur->path() != archive.path();
}

}

void UpdateWin::unzip(fw::FolderItem* archive)
{
    try {
        if constexpr (kTargetMacOS)
            installWithDitto(archive);
        else
            installEntryByEntry(archive);
    } catch (...) {
        fw::QuitApplication(0);
    }
}

void UpdateWin::installWithDitto(fw::FolderItem* archive)
{
    App& app = TheApp();

    // A download that is not a readable zip archive must not cost the user
    // the installed game: check before anything is deleted.
    {
        fw::Ref<UnZipDWK> check = UnZipDWK::New();
        fw::NonNil(check).Constructor(archive);
        if (check->Handle() == 0) {
            fw::QuitApplication(0);
            return;
        }
        check->GoToFirstFile();
        if (check->Lasterror() != 0) {
            fw::QuitApplication(0);
            return;
        }
    }

    fw::Ref<fw::FolderItem> bundle = app.getAppFile(app.getAppName(false));
    if (bundle && bundle->Exists())
        bundle->Delete();

    fw::Ref<Shell> shell = Shell::New();
    fw::String const command = fw::String("ditto -xk ") + fw::NonNil(archive).ShellPath() + fw::String(" ") +
                               fw::NonNil(fw::NonNil(app.getAppFile("App")).Parent()).ShellPath();
    fw::NonNil(shell).Execute(command);
    finishInstall(shell->Result() == 0);
}

void UpdateWin::installEntryByEntry(fw::FolderItem* archive)
{
    if (!archive || !archive->Exists()) {
        fw::RuntimeMsgBox("Zip file not found.");
        return;
    }

    fw::Ref<UnZipDWK> unz = UnZipDWK::New();
    fw::NonNil(unz).Constructor(archive);
    fw::Ref<fw::FolderItem> dest = archive->Parent();
    fw::NonNil(dest);

    bool everyEntryWhole = true;
    int32_t status = 0;
    unz->GoToFirstFile();
    do {
        fw::String const name = unz->FileName();
        bool const isFolder = fw::StringDBCSRight(name, 1) == fw::String("/");

        if (!StaysBelow(*dest, name, *archive)) {
            // Refused: nothing is deleted, replaced or created for it. An
            // entry without directory data (no current entry: the file is no
            // zip archive) still ends the step here, as it would below.
            everyEntryWhole = false;
            fw::Ref<UnZipFileInfoDWK> info = unz->FileInfo();
            fw::NonNil(fw::NonNil(info).Date());
        } else {
            fw::Ref<fw::FolderItem> f = getpath(dest.get(), name);
            fw::Ref<UnZipFileInfoDWK> info = unz->FileInfo();
            fw::NonNil(fw::NonNil(info).Date());
            fw::NonNil(StaticText1()).setText(fw::String("Decompressing ") + fw::NonNil(f).Name() +
                                               fw::String("..."));
            if (f->Exists())
                deleteFolderItem(f.get());
            if (isFolder) {
                f->CreateAsFolder();
            } else {
                fw::Ref<fw::BinaryStream> bs = f->CreateBinaryFile("");
                bool whole = false;
                if (bs) {
                    unz->OpenCurrentFile();
                    if (unz->Lasterror() == 0) {
                        while (true) {
                            fw::String const chunk = unz->ReadCurrentFile(kChunkSize);
                            bs->Write(chunk);
                            fw::RuntimeBackgroundTask();
                            if (fw::StringLen(chunk) == 0)
                                break;
                        }
                        // A read error ends the copy like the end of the
                        // data does: only all the data and a good CRC make
                        // the entry whole.
                        bool const atEnd = unz->EOF_() == 1;
                        unz->CloseCurrentFile();
                        whole = atEnd && unz->Lasterror() == 0;
                        bs->Close();
                    }
                }
                everyEntryWhole = everyEntryWhole && whole;
            }
            f->setModificationDate(fw::NonNil(info).Date().get());
            f->setCreationDate(info->Date().get());
            // The game must stay runnable here, where a program needs its
            // execute bit: a file made on a Unix system keeps its
            // permission bits.
            if (!isFolder && (info->Version() >> 8) == kMadeOnUnix)
                f->setPermissions((info->ExternalFileAttributes() >> 16) & 0777);
        }

        unz->GoToNextFile();
        fw::RuntimeBackgroundTask();
        status = unz->Lasterror();
    } while (status == 0);

    finishInstall(status == kEndOfList && everyEntryWhole);
}

void UpdateWin::finishInstall(bool installed)
{
    App& app = TheApp();
    fw::NonNil(StaticText1()).setText("Launching New Version");
    if (installed)
        app.currentVersion = app.newVersion;
    app.saveSettings();
    app.launchGame();
    fw::QuitApplication(0);
}

fw::Ref<fw::FolderItem> UpdateWin::getpath(fw::FolderItem* base, fw::String const& path)
{
    int32_t const n = fw::StringCountFields(path, "/");
    fw::Ref<fw::FolderItem> cur(base);
    for (int32_t i = 1; i <= n; ++i) {
        fw::String const part = fw::StringNthField(path, "/", i);
        if (!part.empty()) {
            if (!fw::NonNil(cur).Exists())
                cur->CreateAsFolder();
            cur = cur->Child(part);
        }
        fw::RuntimeBackgroundTask();
    }
    return cur;
}

void UpdateWin::deleteFolderItem(fw::FolderItem* item)
{
    if (fw::NonNil(item).Directory())
        deletefolder(item);
    else
        item->Delete();
}

void UpdateWin::deletefolder(fw::FolderItem* folder)
{
    // Without recursion, so any depth works: each level keeps its folder and
    // the index of the next child to delete, from the last to the first; a
    // folder's contents go before the folder, and each child is unlocked
    // before it is deleted.
    struct Level {
        fw::Ref<fw::FolderItem> folder;
        int32_t next;
    };
    std::vector<Level> levels;
    levels.push_back({fw::Ref<fw::FolderItem>(&fw::NonNil(folder)), folder->Count()});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next < 1) {
            level.folder->Delete();
            levels.pop_back();
            if (!levels.empty()) {
                --levels.back().next;
                fw::RuntimeBackgroundTask();
            }
            continue;
        }
        // Each TrueItem reads and sorts the whole folder: once per child.
        fw::Ref<fw::FolderItem> child = level.folder->TrueItem(level.next);
        fw::NonNil(child).setLocked(false);
        if (child->Directory()) {
            int32_t const count = child->Count();
            levels.push_back({child, count});
            continue;
        }
        child->Delete();
        fw::RuntimeBackgroundTask();
        --level.next;
    }
}

}
