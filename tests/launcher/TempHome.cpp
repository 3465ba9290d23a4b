/*
 * Sets up and tears down a per-test home: HOME and the XDG config and cache folders point into a
 * scratch folder, and windows and the event loop are cleared when the test ends.
 */
#include "TempHome.h"

#include "EventLoop.h"
#include "Window.h"

#include <cstdlib>

namespace launchertest {

TempHome::TempHome()
{
    fs::create_directories(root() / "config");
    fs::create_directories(root() / "cache");
    setenv("HOME", root().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root() / "cache").c_str(), 1);
    fw::EventLoop::instance().reset();
}

TempHome::~TempHome()
{
    fw::CloseAllWindows();
    fw::EventLoop::instance().reset();
}

void WriteBytes(fs::path const& p, std::string const& bytes)
{
    fs::create_directories(p.parent_path());
    testsupport::WriteFile(p, bytes);
}

}
