// What the window manager is told of the launcher's windows: they are the
// launcher's own, and a message box is a dialog of the window it speaks for.

#include "Fixture.h"

#include <sstream>

using namespace display;

namespace {

constexpr char kLaunchersClass[] = "WM_CLASS(STRING) = \"tarnholt-launcher\", \"Tarnholt Launcher\"";

// The numbers of a 32-bit property as xprop prints them: "NAME(TYPE) = 0x3, 0x24".
std::vector<long> Numbers(std::string const& xprop)
{
    std::vector<long> numbers;
    size_t const equals = xprop.find(" = ");
    if (equals == std::string::npos)
        return numbers;
    std::istringstream in(xprop.substr(equals + 3));
    for (std::string item; std::getline(in, item, ',');)
        numbers.push_back(std::stol(item, nullptr, 0));
    return numbers;
}

// A box offers neither minimize nor maximize, as its Motif hints say: the
// functions (and buttons) allowed, or with the first bit all but those given.
void ExpectNoMinimizeOrMaximize(VirtualDisplay const& display, unsigned long box)
{
    std::string const hints = display.xprop(box, "_MOTIF_WM_HINTS");
    std::vector<long> const n = Numbers(hints);
    ASSERT_GE(n.size(), 3u) << hints;
    auto const allowed = [](long bits) { return bits & 1 ? ~bits : bits; };
    EXPECT_TRUE(n[0] & 1) << "no functions given: " << hints;
    EXPECT_FALSE(allowed(n[1]) & 8) << "can be minimized: " << hints;
    EXPECT_FALSE(allowed(n[1]) & 16) << "can be maximized: " << hints;
    if (n[0] & 2) {
        EXPECT_FALSE(allowed(n[2]) & 32) << "has a minimize button: " << hints;
        EXPECT_FALSE(allowed(n[2]) & 64) << "has a maximize button: " << hints;
    }
}

// OK, bottom right of the box.
void Answer(VirtualDisplay const& display, unsigned long box)
{
    Box const b = display.geometry(box);
    display.click(b.x + b.w - 20 - 45, b.y + b.h - 14 - 14);
}

}

TEST_F(LauncherOnDisplay, ABoxWhileTheUpdateWindowShowsIsItsDialog)
{
    // A folder where the archive goes: the download cannot start, and the
    // update window says so in a box.
    install(Variant::MacOS, false);
    fs::create_directories(home_.gameFolder() / "updatedata.zip");
    serve(100000, 16384, 0.0);
    start();
    unsigned long const window = updateWindow();
    ASSERT_NE(window, 0u);
    auto const box = display_.waitForWindow("Tarnholt");
    ASSERT_TRUE(box);
    display_.capture(*box, screenshot("message-box-over-window.png"));

    EXPECT_EQ(kLaunchersClass, display_.xprop(window, "WM_CLASS"));
    EXPECT_EQ(kLaunchersClass, display_.xprop(*box, "WM_CLASS"));

    std::string const transient = display_.xprop(*box, "WM_TRANSIENT_FOR");
    std::ostringstream id;
    id << "0x" << std::hex << window;
    EXPECT_EQ("WM_TRANSIENT_FOR(WINDOW): window id # " + id.str(), transient);

    Box const w = display_.geometry(window), b = display_.geometry(*box);
    EXPECT_NEAR(w.x + w.w / 2, b.x + b.w / 2, 2) << "not centred over the window";
    EXPECT_NEAR(w.y + w.h / 2, b.y + b.h / 2, 2) << "not centred over the window";
    ExpectNoMinimizeOrMaximize(display_, *box);

    Answer(display_, *box);
    e2e::RunResult const result = launcher_->wait(20);
    EXPECT_FALSE(result.timedOut);
    // The update has failed: the run ends as every failed update does.
    EXPECT_EQ(1, result.exitStatus) << result.err;
}

// Before any window shows (the version check fails), the box stands alone:
// on the screen's middle, transient for nothing, still the launcher's own.
TEST_F(LauncherOnDisplay, ABoxWithoutAWindowStandsAlone)
{
    install(Variant::MacOS, false);
    start();
    auto const box = display_.waitForWindow("Tarnholt");
    ASSERT_TRUE(box);

    EXPECT_EQ(kLaunchersClass, display_.xprop(*box, "WM_CLASS"));
    EXPECT_EQ("WM_TRANSIENT_FOR:  not found.", display_.xprop(*box, "WM_TRANSIENT_FOR"));
    Box const b = display_.geometry(*box);
    EXPECT_NEAR(1024 / 2, b.x + b.w / 2, 2);
    ExpectNoMinimizeOrMaximize(display_, *box);

    Answer(display_, *box);
    e2e::RunResult const result = launcher_->wait(20);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(0, result.exitStatus) << result.err;
}
