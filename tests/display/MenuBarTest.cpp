// The menu bar on the update window: File > Quit, by mouse, by its shortcut
// and by its mnemonic, quits through the framework.

#include "Fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace display;

namespace {

enum class Way { Mouse, Shortcut, Mnemonic };

class FileQuit : public LauncherOnDisplay, public testing::WithParamInterface<Way> {
protected:
    // The list of entries the toolkit opens under a menu's title (the title
    // itself is a small window of its own).
    std::optional<unsigned long> openMenu(unsigned long window)
    {
        int const barBottom = display_.geometry(window).y + kMenuBarHeight;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            for (unsigned long w : display_.mappedWindows())
                if (w != window && display_.geometry(w).y >= barBottom - 3)
                    return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return std::nullopt;
    }
};

}

TEST_P(FileQuit, QuitsTheRun)
{
    install(Variant::MacOS, false);
    serve(900000, 4096, 0.2);
    start();
    unsigned long const window = updateWindow();
    ASSERT_NE(window, 0u);
    Box const box = display_.geometry(window);
    // The keyboard goes where the pointer is: there is no window manager.
    display_.movePointer(box.x + box.w / 2, box.y + box.h / 2);

    switch (GetParam()) {
    case Way::Mouse: {
        display_.click(box.x + 20, box.y + kMenuBarHeight / 2);
        auto menu = openMenu(window);
        ASSERT_TRUE(menu) << "File did not open";
        display_.capture(*menu, screenshot("file-menu.png"));
        Box const m = display_.geometry(*menu);
        display_.click(m.x + m.w / 2, m.y + 12);
        break;
    }
    case Way::Shortcut:
        display_.key("ctrl+q");
        break;
    case Way::Mnemonic:
        display_.key("alt+f");
        ASSERT_TRUE(openMenu(window)) << "Alt+F did not open File";
        display_.key("q");
        break;
    }
    e2e::RunResult const result = launcher_->wait(10);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // Quit during the download: the update is abandoned.
    EXPECT_EQ(e2e::ReadFile(home_.settingsFile()), std::string("\x00\x01\x00", 3));
    EXPECT_FALSE(fs::exists(home_.started()));
}

INSTANTIATE_TEST_SUITE_P(Ways, FileQuit, testing::Values(Way::Mouse, Way::Shortcut, Way::Mnemonic),
                         [](auto const& info) {
                             switch (info.param) {
                             case Way::Mouse:
                                 return "Mouse";
                             case Way::Shortcut:
                                 return "Shortcut";
                             default:
                                 return "Mnemonic";
                             }
                         });

// The toolkit runs a loop of its own while a menu is held open; the download
// must go on under it, and the run's end must close the menu.
TEST_F(FileQuit, ADownloadGoesOnWhileTheFileMenuIsHeldOpen)
{
    install(Variant::MacOS, false);
    serve(600000, 32768, 0.05);
    start();
    unsigned long const window = updateWindow();
    ASSERT_NE(window, 0u);
    Box const box = display_.geometry(window);
    display_.click(box.x + 20, box.y + kMenuBarHeight / 2);
    ASSERT_TRUE(openMenu(window)) << "File did not open";

    // Nobody lets go of the menu: the download, the install and the quit
    // still happen.
    e2e::RunResult const result = launcher_->wait(30);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(e2e::WaitForFile(home_.started()));
    EXPECT_EQ(e2e::ReadFile(home_.settingsFile()), std::string("\x00\x02\x00", 3));
}
