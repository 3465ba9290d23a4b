#pragma once

// A launcher run on a display of the test's own: a home with version 1
// installed, content servers announcing version 2 (or none at all), and the
// launcher started with DISPLAY set, so it shows real windows.

#include "Harness.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>

#include <memory>

namespace display {

using e2e::Variant;

inline constexpr char kUpdateTitle[] = "Updating Tarnholt: Vexmor";
// The design's content is 492 by 106; the menu bar sits above it.
inline constexpr int kWidth = 492;
inline constexpr int kContentHeight = 106;
inline constexpr int kMenuBarHeight = 25;

class LauncherOnDisplay : public testing::Test {
protected:
    // Installs version 1; `admin` is the settings' admin flag.
    void install(Variant variant, bool admin);
    // Serves version 2 and an archive of `bytes` bytes, `chunk` bytes every
    // `delay` seconds; `more` are further options of the content server.
    void serve(int bytes, int chunk, double delay, std::vector<std::string> const& more = {});
    void start() { launcher_ = std::make_unique<e2e::LauncherProcess>(variant_, home_, env()); }
    std::map<std::string, std::string> env() const;
    // The update window, once it shows.
    unsigned long updateWindow();
    // The share of the progress bar that is filled, from a screenshot.
    double barFill(Image const& shot) const;
    fs::path screenshot(std::string const& name) const;

    VirtualDisplay display_;
    e2e::Home home_;
    fs::path content_ = home_.root() / "content";
    Variant variant_ = Variant::MacOS;
    std::unique_ptr<e2e::ContentServer> primary_, secondary_;
    std::unique_ptr<e2e::LauncherProcess> launcher_;
};

}
