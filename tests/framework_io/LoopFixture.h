#pragma once

// Runs the framework's real event loop in a test. Every run has a deadline:
// if no handler quits the loop in time, the test fails and the loop stops,
// so nothing can hang.

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace fwtest {

class LoopFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the loop (afresh, so a test may run it more than once) until a
    // handler calls QuitApplication; returns the exit status.
    int run(std::chrono::seconds deadline = std::chrono::seconds(10));

    // Once `condition` holds (checked from the loop every few milliseconds),
    // `then` runs from the loop.
    void when(std::function<bool()> condition, std::function<void()> then);

    // Quits the loop after the events already queued have run.
    static void quitSoon();

private:
    void poll();

    std::unique_ptr<boost::asio::steady_timer> deadline_;
    std::unique_ptr<boost::asio::steady_timer> poller_;
    std::function<bool()> condition_;
    std::function<void()> then_;
};

}
