/*
 * Runs the framework's singleton event loop under gtest with two timers bound to its io context.
 * The deadline timer fails the test and quits with status 1 if no handler quits first. The poller
 * checks the condition given to when() every 2 ms and hands the action to the loop once it holds.
 * SetUp and each run() reset the loop, and TearDown drops both timers and drains their cancelled
 * completions.
 */
#include "LoopFixture.h"

#include "EventLoop.h"

namespace fwtest {

void LoopFixture::SetUp()
{
    fw::EventLoop::instance().reset();
    deadline_ = std::make_unique<boost::asio::steady_timer>(fw::EventLoop::instance().io());
    poller_ = std::make_unique<boost::asio::steady_timer>(fw::EventLoop::instance().io());
}

void LoopFixture::TearDown()
{
    deadline_.reset();
    poller_.reset();
    // Let completions still queued (cancelled operations) run out here, not
    // in the next test.
    auto& io = fw::EventLoop::instance().io();
    // A stopped io_context runs nothing from poll() until it is restarted, so the queued
    // cancellations would otherwise stay pending.
    io.restart();
    io.poll();
    fw::EventLoop::instance().reset();
}

int LoopFixture::run(std::chrono::seconds deadline)
{
    // A quit ends the loop for good; a test that runs it again starts anew.
    fw::EventLoop::instance().reset();
    deadline_->expires_after(deadline);
    deadline_->async_wait([](boost::system::error_code const& ec) {
        // When the run ends in time the wait is cancelled and arrives with operation_aborted,
        // which must not fail the test.
        if (ec)
            return;
        ADD_FAILURE() << "the event loop was still running at the deadline";
        fw::QuitApplication(1);
    });
    int const status = fw::EventLoop::instance().run();
    // Both timers are cancelled so that neither a late deadline nor a pending poll fires into a
    // later run.
    deadline_->cancel();
    poller_->cancel();
    return status;
}

void LoopFixture::when(std::function<bool()> condition, std::function<void()> then)
{
    condition_ = std::move(condition);
    then_ = std::move(then);
    poll();
}

void LoopFixture::poll()
{
    poller_->expires_after(std::chrono::milliseconds(2));
    poller_->async_wait([this](boost::system::error_code const& ec) {
        if (ec)
            return;
        if (!condition_())
            return poll();
        // The action is moved out before delivery, so a when() called from inside it can store a
        // new then_ without replacing the callable being delivered.
        auto then = std::move(then_);
        fw::EventLoop::instance().deliver(then);
    });
}

void LoopFixture::quitSoon()
{
    fw::EventLoop::instance().post([] { fw::QuitApplication(0); });
}

}
