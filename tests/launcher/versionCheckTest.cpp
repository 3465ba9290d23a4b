#include "App.h"
#include "EventLoop.h"
#include "MainWin.h"
#include "Presenter.h"
#include "TempHome.h"
#include "versionCheck.h"

#include <gtest/gtest.h>

using namespace tarnholt;
using namespace launchertest;

namespace {

// Records what the user would have seen.
class RecordingPresenter : public fw::Presenter {
public:
    void messageBox(std::string_view text) override { shown += std::string(text) + "|"; }
    void beep() override { shown += "BEEP|"; }
    void windowShown(fw::Window&) override {}
    void windowChanged(fw::Window&) override {}
    void windowClosed(fw::Window&) override {}
    std::string shown;
};

class VersionCheckHandlers : public testing::Test {
protected:
    void SetUp() override
    {
        auto p = std::make_unique<RecordingPresenter>();
        presenter_ = p.get();
        fw::SetPresenter(std::move(p));
        app_->registerAsApplication();
        MainWinInstance();
    }
    void TearDown() override
    {
        fw::UnregisterApplication();
        fw::SetPresenter(fw::MakeTerminalPresenter());
    }

    TempHome home_;
    RecordingPresenter* presenter_ = nullptr;
    fw::Ref<App> app_ = fw::New<App>();
    fw::Ref<versionCheck> check_ = fw::New<versionCheck>();
};

TEST_F(VersionCheckHandlers, AnErrorBeforeAnyPageShowsTheMessageAndStops)
{
    fw::EventLoop::instance().post([this] { check_->Event_Error(102); });
    EXPECT_EQ(0, fw::EventLoop::instance().run());
    EXPECT_EQ("BEEP|Internet connection required!|", presenter_->shown);
}

TEST_F(VersionCheckHandlers, AnErrorAfterAPageIsIgnored)
{
    fw::EventLoop::instance().post([this] {
        check_->Event_PageReceived("u", 200, nullptr, "");
        check_->Event_Error(102);
    });
    EXPECT_EQ(0, fw::EventLoop::instance().run());
    EXPECT_TRUE(check_->receivedData);
    // One message: the empty page's.
    EXPECT_EQ("BEEP|Internet connection required!|", presenter_->shown);
}

TEST_F(VersionCheckHandlers, AnErrorStatusIsNoVersion)
{
    app_->currentVersion = 12;
    fw::EventLoop::instance().post([this] { check_->Event_PageReceived("u", 404, nullptr, "12"); });
    EXPECT_EQ(0, fw::EventLoop::instance().run());
    EXPECT_EQ("BEEP|Internet connection required!|", presenter_->shown);
}

}
