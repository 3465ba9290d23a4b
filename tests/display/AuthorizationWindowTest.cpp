// The update right on a display, as a desktop launch meets it: no terminal,
// and no rule for the right, so the system asks in a window of its own and
// the launcher waits for the answer.

#include "Fixture.h"

#include <chrono>
#include <csignal>
#include <ostream>
#include <thread>
#include <utility>

using namespace display;

namespace {

constexpr char kAuthorizationTitle[] = "Authorization";
// The dialog's buttons, 90 by 28, in its bottom right corner.
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 28;
constexpr int kMargin = 20;

class RightOnDisplay : public LauncherOnDisplay {
protected:
    // Version 1 installed, version 2 served, and rules that say nothing of
    // the update right; the launcher starts without a terminal.
    void SetUp() override
    {
        install(Variant::MacOS, false);
        e2e::WriteFile(home_.root() / "policy", "com.example.another.right allow\n");
        serve(300000, 65536, 0.01);
        launcher_ = std::make_unique<e2e::LauncherProcess>(variant_, home_, env(), e2e::Session::New);
    }

    unsigned long dialog()
    {
        auto window = display_.waitForWindow(kAuthorizationTitle);
        if (!window) {
            ADD_FAILURE() << "no window asked for the right";
            return 0;
        }
        return *window;
    }

    bool downloaded() const
    {
        std::string const log = primary_->log() + secondary_->log();
        return log.find("GET /tarnvex/tarnholt_mac.zip") != std::string::npos;
    }

    // Centre of a button: 0 is the rightmost ("Allow"), 1 the one beside it.
    std::pair<int, int> button(Box const& box, int fromRight) const
    {
        int const x = box.x + box.w - kMargin - kButtonWidth / 2 - fromRight * (kButtonWidth + 10);
        return {x, box.y + box.h - 14 - kButtonHeight / 2};
    }
};

int darkPixels(Image const& shot)
{
    int n = 0;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        n += shot.rgb[i] < 80 && shot.rgb[i + 1] < 80 && shot.rgb[i + 2] < 80;
    return n;
}

}

TEST_F(RightOnDisplay, AWindowAsksAndTheRunWaitsForIt)
{
    unsigned long const window = dialog();
    ASSERT_NE(window, 0u);
    Image const shot = display_.capture(window, screenshot("authorization-window.png"));
    EXPECT_GT(darkPixels(shot), 300) << "no question drawn";
    Box const box = display_.geometry(window);
    EXPECT_EQ(box.x, (1024 - box.w) / 2);

    // Nobody answers: nothing is downloaded and no update window opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(display_.windows(kAuthorizationTitle).size(), 1u);
    EXPECT_TRUE(display_.windows(kUpdateTitle).empty());
    EXPECT_FALSE(downloaded());

    display_.movePointer(box.x + box.w / 2, box.y + box.h / 2);
    display_.key("Escape");
    EXPECT_FALSE(launcher_->wait(20).timedOut);
}

namespace {

enum class Way { EscapeKey, CloseBox, CancelButton, ReturnKey, AllowButton };

struct AnswerCase {
    char const* name;
    Way way;
    bool allowed;
};

void PrintTo(AnswerCase const& c, std::ostream* os) { *os << c.name; }

}

class Answer : public RightOnDisplay, public testing::WithParamInterface<AnswerCase> {};

TEST_P(Answer, DecidesTheUpdate)
{
    unsigned long const window = dialog();
    ASSERT_NE(window, 0u);
    Box const box = display_.geometry(window);
    // The keyboard goes where the pointer is: there is no window manager.
    display_.movePointer(box.x + box.w / 2, box.y + 10);
    switch (GetParam().way) {
    case Way::EscapeKey:
        display_.key("Escape");
        break;
    case Way::ReturnKey:
        display_.key("Return");
        break;
    case Way::CloseBox:
        display_.closeBox(window);
        break;
    case Way::AllowButton:
    case Way::CancelButton: {
        auto const [x, y] = button(box, GetParam().way == Way::AllowButton ? 0 : 1);
        display_.click(x, y);
        break;
    }
    }

    e2e::RunResult const result = launcher_->wait(30);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(display_.windows(kAuthorizationTitle).empty());
    // A cancel is no error: nothing is said, on the display or the terminal.
    EXPECT_EQ(result.err.find("Error"), std::string::npos) << result.err;
    EXPECT_EQ(downloaded(), GetParam().allowed);
    if (GetParam().allowed) {
        EXPECT_EQ(e2e::ReadFile(home_.settingsFile()), std::string("\x00\x02\x00", 3));
        ASSERT_TRUE(e2e::WaitForFile(home_.started()));
        EXPECT_EQ(e2e::ReadFile(home_.started()).substr(0, 4), "new ");
    } else {
        EXPECT_EQ(e2e::ReadFile(home_.settingsFile()), std::string("\x00\x01\x00", 3));
        EXPECT_FALSE(fs::exists(home_.started()));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, Answer,
                         testing::Values(AnswerCase{"EscapeKey", Way::EscapeKey, false},
                                         AnswerCase{"CloseBox", Way::CloseBox, false},
                                         AnswerCase{"CancelButton", Way::CancelButton, false},
                                         AnswerCase{"ReturnKey", Way::ReturnKey, true},
                                         AnswerCase{"AllowButton", Way::AllowButton, true}),
                         [](auto const& info) { return std::string(info.param.name); });

// A launcher killed while it asks does not leave its question behind.
TEST_F(RightOnDisplay, TheWindowGoesWithTheLauncher)
{
    ASSERT_NE(dialog(), 0u);
    launcher_->signal(SIGKILL);
    launcher_->wait(10);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!display_.windows(kAuthorizationTitle).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(display_.windows(kAuthorizationTitle).empty());
}
