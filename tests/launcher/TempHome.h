#pragma once

// A temporary home for in-process launcher tests: the XDG folders point into
// it for the test's duration, and the event loop starts fresh.

#include "support/ScratchFolder.h"

#include <filesystem>
#include <string>

namespace launchertest {

namespace fs = std::filesystem;

class TempHome {
public:
    TempHome();
    ~TempHome();
    fs::path const& root() const { return folder_.path(); }
    fs::path gameFolder() const { return root() / "cache" / "com.example.tarnholtvexmor"; }
    fs::path settingsFolder() const { return root() / "config" / "Tarnholt Vexmor"; }
    fs::path settingsFile() const { return settingsFolder() / "settings.bin"; }

private:
    testsupport::ScratchFolder folder_;
};

using testsupport::ReadFile;
// Makes the parent folders first.
void WriteBytes(fs::path const& p, std::string const& bytes);

}
