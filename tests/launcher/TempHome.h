#pragma once

// A temporary home for in-process launcher tests: the XDG folders point into
// it for the test's duration, and the event loop starts fresh.

#include <filesystem>
#include <string>

namespace launchertest {

namespace fs = std::filesystem;

class TempHome {
public:
    TempHome();
    ~TempHome();
    fs::path const& root() const { return root_; }
    fs::path gameFolder() const { return root_ / "cache" / "com.example.tarnholtvexmor"; }
    fs::path settingsFolder() const { return root_ / "config" / "Tarnholt Vexmor"; }
    fs::path settingsFile() const { return settingsFolder() / "settings.bin"; }

private:
    fs::path root_;
};

std::string ReadBytes(fs::path const& p);
void WriteBytes(fs::path const& p, std::string const& bytes);

}
