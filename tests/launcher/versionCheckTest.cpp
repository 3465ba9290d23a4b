#include "App.h"
#include "EventLoop.h"
#include "MainWin.h"
#include "Presenter.h"
#include "RecordingPresenter.h"
#include "TempHome.h"
#include "TestServer.h"
#include "versionCheck.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace tarnholt;
using namespace launchertest;

namespace {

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

TEST_F(VersionCheckHandlers, TheWholeVersionRequestHasAMinute)
{
    EXPECT_EQ(std::chrono::milliseconds(60000), check_->deadline());
}

TEST_F(VersionCheckHandlers, APageSentTooSlowlyEndsAsNoAnswer)
{
    // A byte every 50 ms keeps the socket's idle limit happy; only the
    // request's deadline (shortened here) ends it.
    using fwtest::Step;
    std::vector<Step> drip{Step::Send("HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n")};
    for (int i = 0; i < 40; ++i) {
        drip.push_back(Step::Send("1"));
        drip.push_back(Step::Pause(50));
    }
    fwtest::TestServer server;
    server.route("/tarnvex/version.txt", drip);
    check_->setDeadline(std::chrono::milliseconds(300));
    check_->Get(fw::String(server.url("/tarnvex/version.txt")));
    EXPECT_EQ(0, fw::EventLoop::instance().run());
    EXPECT_FALSE(check_->receivedData);
    EXPECT_EQ("BEEP|Internet connection required!|", presenter_->shown);
}

}
