// Runs the other target's install step on one archive and nothing else: the
// real UpdateWin::unzip walking the archive entry by entry through the real
// Zarvel bundle, as the launcher does once its download is complete. The
// whole process is the walk, so it can be timed like any other unpacker.
//
//   walk_driver ARCHIVE
//
// The archive's folder is the destination, as for the downloaded
// "updatedata.zip". The settings go where XDG_CONFIG_HOME says, so run it
// with a scratch home. Exits with the launcher's exit code.

#include "App.h"
#include "EventLoop.h"
#include "FolderItem.h"
#include "PluginHost.h"
#include "Runtime.h"
#include "UpdateWin.h"
#include "glue/EntrypointTable.h"
#include "glue/ZarvelClasses.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: walk_driver ARCHIVE\n");
        return 2;
    }
    fw::InitializeFramework();
    fw::SetPluginsFolder(std::string(TARNHOLT_DIST_DIR) + "/Plugins");
    tarnholt::DeclareArchiveClasses();
    tarnholt::LoadPluginsAndEntrypoints();

    auto app = fw::New<tarnholt::App>();
    app->registerAsApplication();
    app->newVersion = 2;
    fw::Ref<tarnholt::UpdateWin> window = fw::New<tarnholt::UpdateWin>();
    window->Constructor();
    window->unzip(fw::New<fw::FolderItem>(std::filesystem::absolute(argv[1]).string()).get());
    int const status = fw::EventLoop::instance().exitStatus();
    window = nullptr;
    fw::UnregisterApplication();
    return status;
}
