#include "RetryCountdown.h"

#include "EventLoop.h"

#include <algorithm>

namespace fw {

namespace {

long MillisecondsUntil(RetryCountdown::Clock::time_point at)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(at - RetryCountdown::Clock::now()).count());
}

}

RetryCountdown::RetryCountdown(std::function<void()> changed) : changed_(std::move(changed)) {}

void RetryCountdown::set(std::optional<Clock::time_point> at)
{
    at_ = at;
    ticker_.reset();
    tick();
}

std::string RetryCountdown::text() const
{
    if (!at_)
        return std::string();
    // Whole seconds, rounded up; at least 1 until the work starts again.
    long const seconds = std::max(1L, (MillisecondsUntil(*at_) + 999) / 1000);
    return "Interrupted, trying again in " + std::to_string(seconds) + " s";
}

// Tells of the change now, and again whenever the number of seconds left
// changes.
void RetryCountdown::tick()
{
    changed_();
    if (!at_)
        return;
    long const left = MillisecondsUntil(*at_);
    if (left <= 1000)
        return;
    if (!ticker_)
        ticker_ = std::make_unique<boost::asio::steady_timer>(EventLoop::instance().io());
    ticker_->expires_after(std::chrono::milliseconds((left - 1) % 1000 + 1));
    ticker_->async_wait([this](boost::system::error_code ec) {
        if (!ec)
            tick();
    });
}

}
