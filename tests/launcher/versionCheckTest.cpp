/*
 * Tests how the launcher's version check handles errors, error statuses, slow pages and the switch
 * between content servers. SetUp installs a RecordingPresenter, registers app_ as the application
 * and creates the main window instance. Each test posts handler calls into the event loop and
 * expects run() to return 0. It then checks the messages the presenter recorded in shown and the
 * server left in app_->dataPath. TearDown unregisters the application and puts a terminal
 * presenter back.
 */
#include "App.h"
#include "Constants.h"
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
    // Members are built before SetUp runs, so app_ and check_ already exist when app_ is
    // registered here.
    void SetUp() override
    {
        // The raw pointer is taken before the move empties p; it stays valid only while this
        // presenter is installed.
        auto p = std::make_unique<RecordingPresenter>();
        presenter_ = p.get();
        fw::SetPresenter(std::move(p));
        app_->registerAsApplication();
        MainWinInstance();
    }
    void TearDown() override
    {
        fw::UnregisterApplication();
        // Installing a new presenter destroys the recording one, so presenter_ must not be read
        // after this.
        fw::SetPresenter(fw::MakeTerminalPresenter());
    }

    TempHome home_;
    RecordingPresenter* presenter_ = nullptr;
    fw::Ref<App> app_ = fw::New<App>();
    fw::Ref<versionCheck> check_ = fw::New<versionCheck>();
};

// Nothing listens on the content servers' ports in this process's own
// network (PrivateNetwork.cpp): every request to them is refused.
struct ErrorCase {
    char const* name;
    // The socket error code handed to Event_Error.
    int32_t code;
    // True when the handler is expected to move dataPath to the other server before giving up.
    bool otherServerAsked;
};

class VersionCheckErrors : public VersionCheckHandlers, public testing::WithParamInterface<ErrorCase> {};

TEST_P(VersionCheckErrors, AServerThatCannotBeReachedTurnsTheRunToTheOtherOnce)
{
    app_->dataPath = kPrimaryBaseURL;
    // The handler runs inside the loop, so any retry against the other server is finished before
    // run() returns.
    fw::EventLoop::instance().post([this] { check_->Event_Error(GetParam().code); });
    EXPECT_EQ(0, fw::EventLoop::instance().run());
    // The other server was refused too: one message, and the run stops.
    EXPECT_EQ("BEEP|Internet connection required!|", presenter_->shown);
    // For example, LostConnection leaves dataPath at kSecondaryBaseURL, while Refused leaves it at
    // kPrimaryBaseURL.
    EXPECT_EQ(GetParam().otherServerAsked ? kSecondaryBaseURL : kPrimaryBaseURL, app_->dataPath.str());
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionCheckErrors, testing::Values(
    ErrorCase{"LostConnection", fw::HTTPSocket::LostConnection, true},
    ErrorCase{"NameNotResolved", fw::HTTPSocket::NameResolutionError, true},
    ErrorCase{"ServerInTrouble", fw::HTTPSocket::TryLaterError, true},
    // An answer, however unwelcome, is the server's word.
    ErrorCase{"Refused", fw::HTTPSocket::RefusedError, false},
    ErrorCase{"PageTooLarge", fw::HTTPSocket::OutOfMemoryError, false}),
    [](auto const& info) { return std::string(info.param.name); });

// useOtherServer toggles between the two servers in both directions: primary gives secondary, and
// secondary gives primary.
TEST_F(VersionCheckHandlers, TheOtherServerIsTheChosenOneForTheRestOfTheRun)
{
    for (auto const& [chosen, other] : {std::pair{kPrimaryBaseURL, kSecondaryBaseURL},
                                        std::pair{kSecondaryBaseURL, kPrimaryBaseURL}}) {
        app_->dataPath = chosen;
        app_->useOtherServer();
        EXPECT_EQ(other, app_->dataPath.str());
    }
}

TEST_F(VersionCheckHandlers, AnErrorAfterAPageIsIgnored)
{
    fw::EventLoop::instance().post([this] {
        // The page comes first and sets receivedData; its empty body produces the only message,
        // and the later error call must add nothing.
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
    // The body "12" equals currentVersion, yet a 404 status still ends in the connection message
    // rather than a version match.
    fw::EventLoop::instance().post([this] { check_->Event_PageReceived("u", 404, nullptr, "12"); });
    EXPECT_EQ(0, fw::EventLoop::instance().run());
    EXPECT_EQ("BEEP|Internet connection required!|", presenter_->shown);
}

TEST_F(VersionCheckHandlers, TheWholeVersionRequestHasAMinute)
{
    // The default deadline covers the whole request: 60000 ms.
    EXPECT_EQ(std::chrono::milliseconds(60000), check_->deadline());
}

TEST_F(VersionCheckHandlers, APageSentTooSlowlyEndsAsNoAnswer)
{
    // A byte every 50 ms keeps the socket's idle limit happy; only the
    // request's deadline (shortened here) ends it.
    using fwtest::Step;
    // Content-Length 40 is sent as 40 one-byte sends with 50 ms pauses, about 2000 ms in all, so
    // the 300 ms deadline ends the request first.
    std::vector<Step> drip{Step::Send("HTTP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n")};
    for (int i = 0; i < 40; ++i) {
        drip.push_back(Step::Send("1"));
        drip.push_back(Step::Pause(50));
    }
    fwtest::TestServer server;
    server.route("/tarnvex/version.txt", drip);
    // The deadline is set before Get so that it applies to this request; receivedData then stays
    // false.
    check_->setDeadline(std::chrono::milliseconds(300));
    check_->Get(fw::String(server.url("/tarnvex/version.txt")));
    EXPECT_EQ(0, fw::EventLoop::instance().run());
    EXPECT_FALSE(check_->receivedData);
    EXPECT_EQ("BEEP|Internet connection required!|", presenter_->shown);
}

}
