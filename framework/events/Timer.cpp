/*
 * Runs a Timer on a steady_timer of the event loop. arm starts a wait tagged with a new
 * generation. fire checks that tag, rearms a repeating timer and raises Action through deliver.
 */
#include "Timer.h"

#include "EventLoop.h"

#include <algorithm>
#include <chrono>

namespace fw {

ClassInfo const& Timer::Class()
{
    static ClassInfo const info("Timer", &EventSource::Class(),
        {MakeProperty("Mode", PropertyType::Integer, &Timer::Mode, &Timer::setMode),
         MakeProperty("Period", PropertyType::Integer, &Timer::Period, &Timer::setPeriod)},
        {{"Action", "( Timer )"}});
    return info;
}

Timer::Timer()
    : timer_(EventLoop::instance().io())
{
}

void Timer::setMode(int32_t mode)
{
    mode_ = mode;
    arm();
}

void Timer::setPeriod(int32_t period)
{
    period_ = period;
    if (mode_ == ModeSingle || mode_ == ModeMultiple)
        arm();
}

void Timer::arm()
{
    // A new generation makes any firing already queued for the old setting
    // a no-op.
    uint32_t const generation = ++generation_;
    timer_.cancel();
    if (mode_ != ModeSingle && mode_ != ModeMultiple)
        return;
    // A Period of 0 or below waits 1 ms.
    timer_.expires_after(std::chrono::milliseconds(std::max<int32_t>(period_, 1)));
    // A weak reference lets a pending wait outlive the Timer; the firing is then dropped.
    WeakRef<Timer> weak(this);
    timer_.async_wait([weak, generation](boost::system::error_code const& ec) {
        if (ec)
            return;
        if (Ref<Timer> self = weak.lock())
            self->fire(generation);
    });
}

void Timer::fire(uint32_t generation)
{
    if (generation != generation_)
        return;
    if (mode_ == ModeSingle)
        mode_ = ModeOff;
    else
        arm();
    // Keeps the Timer alive while its Action handler runs.
    Ref<Timer> self(this);
    EventLoop::instance().deliver([self] { self->raiseEvent(Action); });
}

}
