#include "Application.h"

#include "FolderItem.h"
#include "Presenter.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <typeinfo>
#include <unistd.h>

namespace fw {

std::unique_ptr<Presenter> MakeDisplayPresenter()
{
    char const* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return nullptr;
    // The display library sits beside this one.
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<void*>(&MakeDisplayPresenter), &self) || !self.dli_fname)
        return nullptr;
    std::string path = self.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + "libtarnholt_display.so";
    // Never closed: the presenter's code lives in it until the process ends.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto open = library ? reinterpret_cast<Presenter* (*)()>(::dlsym(library, "tarnholt_OpenDisplayPresenter"))
                        : nullptr;
    if (!open) {
        char const* why = ::dlerror();
        std::fprintf(stderr, "No windows: %s\n", why ? why : path.c_str());
        return nullptr;
    }
    return std::unique_ptr<Presenter>(open());
}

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
