// Message boxes on a display are modal dialogs: the launcher waits inside
// until the user answers.

#include "Fixture.h"

#include <chrono>
#include <csignal>
#include <thread>

using namespace display;

TEST_F(LauncherOnDisplay, AnUnreachableServerShowsAMessageBoxAndTheRunWaitsForIt)
{
    // No content server listens: the version check fails.
    install(Variant::MacOS, false);
    start();
    // The dialog carries the application's name, the default window's title.
    auto dialog = display_.waitForWindow("Tarnholt");
    ASSERT_TRUE(dialog);
    // A busy machine may show the box a moment before it is drawn.
    int dark = 0;
    for (auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         dark <= 200 && std::chrono::steady_clock::now() < limit;) {
        Image const shot = display_.capture(*dialog, screenshot("message-box.png"));
        dark = 0;
        for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
            dark += shot.rgb[i] < 80 && shot.rgb[i + 1] < 80 && shot.rgb[i + 2] < 80;
    }
    EXPECT_GT(dark, 200) << "no message drawn";

    // Nobody answers: the launcher keeps waiting, its dialog up.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(display_.windows("Tarnholt").size(), 1u) << "the launcher did not wait for the answer";

    // OK, bottom right of the dialog.
    Box const box = display_.geometry(*dialog);
    display_.click(box.x + box.w - 20 - 45, box.y + box.h - 14 - 14);
    auto const answered = std::chrono::steady_clock::now();
    e2e::RunResult const result = launcher_->wait(20);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_LT(std::chrono::steady_clock::now() - answered, std::chrono::seconds(3));
    EXPECT_TRUE(display_.windows("Tarnholt").empty());
    // The message went to the dialog, not to the terminal.
    EXPECT_EQ(result.err.find("Internet connection required!"), std::string::npos) << result.err;
}

// The box waits in a loop that serves everything else too: Ctrl+C, which
// arrives through the event loop, still chooses the quit item meanwhile.
TEST_F(LauncherOnDisplay, TheEventLoopRunsWhileAMessageBoxWaits)
{
    install(Variant::MacOS, false);
    start();
    ASSERT_TRUE(display_.waitForWindow("Tarnholt"));
    launcher_->signal(SIGINT);
    e2e::RunResult const result = launcher_->wait(10);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(display_.windows("Tarnholt").empty());
}
