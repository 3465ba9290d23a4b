#include "Application.h"

#include "FolderItem.h"
#include "Presenter.h"

#include <climits>
#include <typeinfo>
#include <unistd.h>

namespace fw {

namespace {
Ref<Application>& application()
{
    static Ref<Application> app;
    return app;
}

// The presenter is chosen once, when the program registers its application
// object: windows when a display is reachable, the terminal otherwise. A
// presenter that someone put in place before (a test's) is kept.
void choosePresenter()
{
    static bool chosen = false;
    if (chosen)
        return;
    chosen = true;
    if (typeid(CurrentPresenter()) != typeid(*MakeTerminalPresenter()))
        return;
    if (auto display = MakeDisplayPresenter())
        SetPresenter(std::move(display));
}
}

ClassInfo const& Application::Class()
{
    static ClassInfo const info("Application", &EventSource::Class(), {},
                                {{"Open", "( Application )"}, {"Close", "( Application )"}});
    return info;
}

void Application::registerAsApplication()
{
    application() = Ref<Application>(this);
    choosePresenter();
}

Ref<FolderItem> Application::ExecutableFile() const
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return nullptr;
    return New<FolderItem>(std::string(path, static_cast<size_t>(n)));
}

Application* RuntimeApplication() { return application().get(); }

void UnregisterApplication() { application() = nullptr; }

}
