#pragma once

#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fw {

// The note a window shows while its work waits to start again, counted down
// in whole seconds: "Interrupted, trying again in 5 s". Calls `changed`
// from the event loop whenever the note's text changes.
class RetryCountdown {
public:
    using Clock = std::chrono::steady_clock;

    explicit RetryCountdown(std::function<void()> changed);

    // Counts down to `at`; without a time, the note goes.
    void set(std::optional<Clock::time_point> at);
    // The note, or empty when nothing waits.
    std::string text() const;

private:
    void tick();

    std::function<void()> changed_;
    std::optional<Clock::time_point> at_;
    std::unique_ptr<boost::asio::steady_timer> ticker_;
};

}
