#include "Application.h"

#include "FolderItem.h"

#include <climits>
#include <unistd.h>

namespace fw {

namespace {
Ref<Application>& application()
{
    static Ref<Application> app;
    return app;
}
}

ClassInfo const& Application::Class()
{
    static ClassInfo const info("Application", &EventSource::Class(), {},
                                {{"Open", "( Application )"}, {"Close", "( Application )"}});
    return info;
}

void Application::registerAsApplication() { application() = Ref<Application>(this); }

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
