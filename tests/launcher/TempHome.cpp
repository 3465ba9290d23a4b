#include "TempHome.h"

#include "EventLoop.h"
#include "Window.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace launchertest {

TempHome::TempHome()
{
    std::string templ = (fs::temp_directory_path() / "tarnholt-launcher-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = templ;
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "cache");
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    fw::EventLoop::instance().reset();
}

TempHome::~TempHome()
{
    fw::CloseAllWindows();
    fw::EventLoop::instance().reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::string ReadBytes(fs::path const& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(fs::path const& p, std::string const& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}
