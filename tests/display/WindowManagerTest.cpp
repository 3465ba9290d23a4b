// Message boxes under a real window manager (openbox): a box is a dialog
// that can be moved and closed, never resized or maximized, and one that
// the manager minimizes anyway comes back at once, so it can never be lost
// while the launcher waits for its answer; its close box answers it as OK
// does.

#include "Fixture.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

using namespace display;

namespace {

// The atoms' names in a list property as xprop prints it:
// "NAME(ATOM) = A, B, C".
std::vector<std::string> Names(std::string const& xprop)
{
    std::vector<std::string> names;
    size_t const equals = xprop.find(" = ");
    if (equals == std::string::npos)
        return names;
    std::istringstream in(xprop.substr(equals + 3));
    for (std::string item; std::getline(in, item, ',');) {
        item.erase(0, item.find_first_not_of(' '));
        names.push_back(item);
    }
    return names;
}

bool Has(std::vector<std::string> const& names, std::string const& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

struct BoxCase {
    char const* name;
    bool serve;              // content servers announce version 2
    bool unwritableDownload; // a folder where the archive goes
    int exitStatus;          // once the box is closed
    char const* started;     // which game then runs ("" none)
};

void PrintTo(BoxCase const& c, std::ostream* os) { *os << c.name; }

class BoxUnderAWindowManager : public LauncherOnDisplay, public testing::WithParamInterface<BoxCase> {};

TEST_P(BoxUnderAWindowManager, CanBeMovedAndClosedOnly)
{
    BoxCase const& c = GetParam();
    display_.startWindowManager();
    install(Variant::MacOS, false);
    if (c.unwritableDownload)
        fs::create_directories(home_.gameFolder() / "updatedata.zip");
    if (c.serve)
        serve(100000, 16384, 0.0);
    start();

    // The dialog carries the application's name, the default window's title.
    auto const box = display_.waitForManagedWindow("Tarnholt");
    ASSERT_TRUE(box);
    // Moved and closed; not resized, not maximized. Openbox offers to
    // minimize every dialog, whatever the dialog asks for.
    std::string const offered = display_.xprop(*box, "_NET_WM_ALLOWED_ACTIONS");
    std::vector<std::string> const actions = Names(offered);
    EXPECT_TRUE(Has(actions, "_NET_WM_ACTION_MOVE")) << offered;
    EXPECT_TRUE(Has(actions, "_NET_WM_ACTION_CLOSE")) << offered;
    for (char const* refused :
         {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        EXPECT_FALSE(Has(actions, refused)) << refused << " offered: " << offered;
    EXPECT_EQ("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG", display_.xprop(*box, "_NET_WM_WINDOW_TYPE"));
    // The manager took it for a dialog when it first mapped it.
    EXPECT_EQ("_OB_APP_TYPE(UTF8_STRING) = \"dialog\"", display_.xprop(*box, "_OB_APP_TYPE"));

    // Minimized and maximized as a taskbar asks. The manager answers in
    // order: once the last request shows, the others are done.
    display_.askWindowManager(*box, "minimize");
    display_.askWindowManager(*box, "maximize");
    display_.askWindowManager(*box, "above");
    auto const stateOnceItHolds = [&](auto holds) {
        std::string state;
        for (auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !holds(state) && std::chrono::steady_clock::now() < limit;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            state = display_.xprop(*box, "_NET_WM_STATE");
        }
        return state;
    };
    auto const has = [](std::string const& state, char const* name) { return state.find(name) != std::string::npos; };
    std::string state = stateOnceItHolds([&](std::string const& s) { return has(s, "_NET_WM_STATE_ABOVE"); });
    ASSERT_TRUE(has(state, "_NET_WM_STATE_ABOVE")) << state;
    EXPECT_FALSE(has(state, "_NET_WM_STATE_MAXIMIZED")) << state;
    // The box comes back at once, or the launcher would wait for ever for
    // an answer nobody can give.
    state = stateOnceItHolds([&](std::string const& s) {
        return !s.empty() && !has(s, "_NET_WM_STATE_HIDDEN") && display_.viewable(*box);
    });
    EXPECT_FALSE(has(state, "_NET_WM_STATE_HIDDEN")) << "the box stayed minimized: " << state;
    EXPECT_TRUE(display_.viewable(*box)) << "the box stayed hidden";

    // Its close box, through the manager, answers it.
    display_.askWindowManager(*box, "close");
    e2e::RunResult const result = launcher_->wait(20);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(c.exitStatus, result.exitStatus) << result.err;
    if (*c.started) {
        ASSERT_TRUE(e2e::WaitForFile(home_.started()));
        EXPECT_EQ(0u, e2e::ReadFile(home_.started()).find(c.started)) << e2e::ReadFile(home_.started());
    } else {
        EXPECT_FALSE(fs::exists(home_.started()));
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxUnderAWindowManager, testing::Values(
    // No server answers: the box stands alone, and then the run ends.
    BoxCase{"NoConnection", false, false, 0, ""},
    // The download cannot be written: the box is the update window's
    // dialog; the update has failed, and the installed game starts.
    BoxCase{"OverTheUpdateWindow", true, true, 1, "installed "}),
    [](auto const& info) { return std::string(info.param.name); });

}
