// The update window on a display: its title, size and place, its progress
// bar following the download, and its close box ending the run.

#include "Fixture.h"

#include <chrono>
#include <thread>

using namespace display;

namespace {

// Dark pixels in a part of a screenshot: text drawn there.
int darkPixels(Image const& shot, Box const& area)
{
    int n = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            if (shot.at(x, y)[0] < 80 && shot.at(x, y)[1] < 80 && shot.at(x, y)[2] < 80)
                ++n;
    return n;
}

}

TEST_F(LauncherOnDisplay, UpdateWindowShowsItsDesignAndTheBarFollowsTheDownload)
{
    install(Variant::MacOS, false);
    serve(900000, 16384, 0.05);
    start();
    unsigned long const window = updateWindow();
    ASSERT_NE(window, 0u);

    Box const box = display_.geometry(window);
    EXPECT_EQ(box.w, kWidth);
    EXPECT_EQ(box.h, kMenuBarHeight + kContentHeight);
    // Placement 2: centred on the 1024 by 768 screen.
    EXPECT_EQ(box.x, (1024 - box.w) / 2);
    EXPECT_EQ(box.y, (768 - box.h) / 2);
    // The default window MainWin ("Tarnholt") stays invisible.
    EXPECT_TRUE(display_.windows("Tarnholt").empty());

    // The bar fills as the archive arrives: shots taken during the download
    // show more and more of it filled.
    std::vector<double> fills;
    Image middle;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && (fills.empty() || fills.back() < 0.95)) {
        if (display_.windows(kUpdateTitle).empty())
            break;
        Image shot;
        try {
            shot = display_.capture(window, screenshot("update-window-progress.png"));
        } catch (std::exception const&) {
            break; // the window closed between the look and the shot
        }
        fills.push_back(barFill(shot));
        if (fills.back() > 0.3 && fills.back() < 0.8 && middle.rgb.empty()) {
            middle = shot;
            display_.capture(window, screenshot("update-window.png"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ASSERT_GE(fills.size(), 3u);
    EXPECT_LT(fills.front(), 0.3);
    EXPECT_GT(*std::max_element(fills.begin(), fills.end()), 0.8);
    for (size_t i = 1; i < fills.size(); ++i)
        EXPECT_GE(fills[i] + 0.01, fills[i - 1]) << "the bar went back at shot " << i;
    ASSERT_FALSE(middle.rgb.empty()) << "no shot caught the bar part-way";
    // "Download Update" is drawn in the label's place (20,14, 182 by 32).
    EXPECT_GT(darkPixels(middle, {20, kMenuBarHeight + 14, 182, 32}), 100);
    // And nothing dark right of it, where no control is.
    EXPECT_EQ(darkPixels(middle, {300, kMenuBarHeight + 10, 150, 30}), 0);

    e2e::RunResult const result = launcher_->wait(60);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(e2e::WaitForFile(home_.started()));
    EXPECT_EQ(e2e::ReadFile(home_.settingsFile()), std::string("\x00\x02\x00", 3));
}

TEST_F(LauncherOnDisplay, WhileTheDownloadWaitsToStartAgainTheBarSaysSo)
{
    // Four cuts at the same place: one restart at once, then waits of about
    // 0.5, 1 and 2 s, then the whole archive, slowly.
    install(Variant::MacOS, false);
    serve(900000, 16384, 0.05, {"--drop-times", "4", "--drop-after", "1024"});
    start();
    unsigned long const window = updateWindow();
    ASSERT_NE(window, 0u);

    // Inside the bar (20,53, 452 by 20), clear of its frame.
    Box const bar{24, kMenuBarHeight + 56, 444, 14};
    bool noted = false, cleared = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && !cleared) {
        if (display_.windows(kUpdateTitle).empty())
            break;
        Image shot;
        try {
            shot = display_.capture(window, screenshot("update-window-retry.png"));
        } catch (std::exception const&) {
            break;
        }
        int const text = darkPixels(shot, bar);
        if (!noted && text > 20) {
            noted = true;
            display_.capture(window, screenshot("update-window-retry-note.png"));
        } else if (noted && text == 0 && barFill(shot) > 0.1) {
            cleared = true; // going again, and the note is gone
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(noted) << "no shot showed the note while the download waited";
    EXPECT_TRUE(cleared) << "the note stayed once the download went on";

    e2e::RunResult const result = launcher_->wait(60);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(e2e::ReadFile(home_.settingsFile()), std::string("\x00\x02\x00", 3));
}

TEST_F(LauncherOnDisplay, TheCloseBoxEndsTheRunWithTheSettingsSaved)
{
    // The other target with its admin flag set from an earlier run goes
    // straight to the update; the close clears the flag and saves.
    install(Variant::Other, true);
    serve(900000, 4096, 0.2);
    start();
    unsigned long const window = updateWindow();
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    display_.closeBox(window);
    auto const closed = std::chrono::steady_clock::now();
    e2e::RunResult const result = launcher_->wait(20);
    auto const took = std::chrono::steady_clock::now() - closed;

    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_LT(took, std::chrono::seconds(3));
    // Version 1 still recorded, the admin flag cleared; no new game.
    EXPECT_EQ(e2e::ReadFile(home_.settingsFile()), std::string("\x00\x01\x00", 3));
    EXPECT_FALSE(fs::exists(home_.started()));
}
