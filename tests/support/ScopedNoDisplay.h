#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

// Hides the caller's display for as long as it lives, then gives it back.
// A right asked for in a test run from a desktop would otherwise open a
// window there and wait for someone to answer it.
class ScopedNoDisplay {
public:
    ScopedNoDisplay()
    {
        if (char const* display = std::getenv("DISPLAY"))
            saved_ = display;
        ::unsetenv("DISPLAY");
    }
    ~ScopedNoDisplay()
    {
        if (saved_)
            ::setenv("DISPLAY", saved_->c_str(), 1);
    }
    ScopedNoDisplay(ScopedNoDisplay const&) = delete;
    ScopedNoDisplay& operator=(ScopedNoDisplay const&) = delete;

private:
    std::optional<std::string> saved_;
};

}
