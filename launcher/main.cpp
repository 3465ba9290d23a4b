// Tarnholt Launcher: starts the framework, loads the plug-ins, creates the
// application object and runs the event loop; the application's Open event
// does the rest.

#include "App.h"
#include "Application.h"
#include "MainWin.h"
#include "MenuBar1.h"
#include "Runtime.h"
#include "glue/EntrypointTable.h"
#include "glue/FrameworkPluginClasses.h"
#include "glue/VostrelClasses.h"
#include "glue/ZarvelClasses.h"

int main()
{
    fw::InitializeFramework();

    // The plug-in classes are declared before any bundle loads; then the
    // parts are loaded and the table of entry points filled.
    tarnholt::DeclareFrameworkPluginClasses();
    tarnholt::DeclareArchiveClasses();
    tarnholt::DeclareAuthorizationClasses();
    tarnholt::LoadPluginsAndEntrypoints();

    auto app = fw::New<tarnholt::App>();
    app->Constructor();
    app->setMenuBar(tarnholt::MenuBar1Instance().get());
    app->registerAsApplication();
    app = nullptr;

    // The default window: the hidden MainWin. The framework keeps it open.
    fw::RunFrameworkInitialization([] { tarnholt::MainWinInstance(); });

    int const status = fw::RunApplication();
    tarnholt::ReleaseMenuBar1();
    fw::UnregisterApplication();
    return status;
}
