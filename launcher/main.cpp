// Tarnholt Launcher: starts the framework, loads the plug-ins, creates the
// application object and runs the event loop; the application's Open event
// does the rest.

#include "App.h"
#include "Application.h"
#include "MainWin.h"
#include "Runtime.h"

int main()
{
    fw::InitializeFramework();

    auto app = fw::New<tarnholt::App>();
    app->Constructor();
    app->registerAsApplication();
    app = nullptr;

    // The default window: the hidden MainWin. The framework keeps it open.
    fw::RunFrameworkInitialization([] { tarnholt::MainWinInstance(); });

    int const status = fw::RunApplication();
    fw::UnregisterApplication();
    return status;
}
