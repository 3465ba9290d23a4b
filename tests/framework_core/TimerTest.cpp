/*
 * These tests run real timers through the EventLoop singleton. Each test arms a timer whose Action
 * handler is a Counter, plus a single-shot guard timer whose counter quits the loop, so run()
 * returns even if the timer under test never fires. SetUp resets the loop first so that timers and
 * state from one test do not leak into the next.
 */
#include "EventLoop.h"
#include "Timer.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace fw;

namespace {

// Counts firings and quits the loop on the firing it is told to.
class Counter : public Object {
public:
    void onAction(Timer*)
    {
        ++fired;
        // Quitting makes EventLoop::run return with status 0 at that firing.
        if (fired == quitAfter)
            QuitApplication(0);
    }
    int fired = 0;
    int quitAfter = 1;
};

class TimerTest : public testing::Test {
protected:
    void SetUp() override { EventLoop::instance().reset(); }

    Ref<Timer> timer(int32_t period, Counter* counter)
    {
        auto t = New<Timer>();
        t->setPeriod(period);
        t->addEventHandler(Timer::Action, RuntimeCreateDelegate(counter, &Counter::onAction, "( Timer )"));
        return t;
    }

    // Stops the loop after `ms` whatever happens, so a test cannot hang.
    Ref<Timer> guard(int32_t ms)
    {
        auto g = New<Timer>();
        g->setPeriod(ms);
        g->addEventHandler(Timer::Action, RuntimeCreateDelegate(&guardCounter_, &Counter::onAction, "( Timer )"));
        g->setMode(Timer::ModeSingle);
        return g;
    }

    // The guard counter keeps the default quitAfter of 1, so the guard's single firing quits the
    // loop.
    Counter guardCounter_;
};

TEST_F(TimerTest, ModeOffNeverFires)
{
    auto counter = New<Counter>();
    auto t = timer(10, counter.get());
    t->setMode(Timer::ModeOff);
    auto g = guard(100);
    EventLoop::instance().run();
    EXPECT_EQ(0, counter->fired);
}

TEST_F(TimerTest, SingleFiresOnceAndTurnsItselfOff)
{
    auto counter = New<Counter>();
    // The counter never reaches 99, so only the guard at 150 ms ends the loop, leaving a 10 ms
    // timer time to fire again if it wrongly would.
    counter->quitAfter = 99;
    auto t = timer(10, counter.get());
    t->setMode(Timer::ModeSingle);
    auto g = guard(150);
    EventLoop::instance().run();
    EXPECT_EQ(1, counter->fired);
    EXPECT_EQ(Timer::ModeOff, t->Mode());
}

TEST_F(TimerTest, MultipleFiresUntilSwitchedOff)
{
    auto counter = New<Counter>();
    counter->quitAfter = 3;
    auto t = timer(5, counter.get());
    t->setMode(Timer::ModeMultiple);
    // Here the counter quits on its third firing; the 5000 ms guard is only a backstop.
    auto g = guard(5000);
    EventLoop::instance().run();
    EXPECT_EQ(3, counter->fired);
    EXPECT_EQ(Timer::ModeMultiple, t->Mode());
}

TEST_F(TimerTest, ArmingTwiceGivesOneFiring)
{
    auto counter = New<Counter>();
    counter->quitAfter = 99;
    auto t = timer(20, counter.get());
    t->setMode(Timer::ModeSingle);
    // Arming an already armed timer must not queue a second firing.
    t->setMode(Timer::ModeSingle);
    auto g = guard(200);
    EventLoop::instance().run();
    EXPECT_EQ(1, counter->fired);
}

TEST_F(TimerTest, ADestroyedTimerFiresNothing)
{
    auto counter = New<Counter>();
    auto t = timer(10, counter.get());
    t->setMode(Timer::ModeSingle);
    // The timer is freed before the loop runs, so its pending firing must be dropped.
    t = nullptr;
    auto g = guard(100);
    EventLoop::instance().run();
    EXPECT_EQ(0, counter->fired);
}

TEST_F(TimerTest, AHandlerForAGoneReceiverIsAnUnhandledNilObjectException)
{
    auto counter = New<Counter>();
    auto t = timer(5, counter.get());
    // The receiver is freed while the timer still holds its handler; the firing then hits a nil
    // receiver, and the loop ends with status 1 and the exception named on standard error.
    counter = nullptr;
    t->setMode(Timer::ModeSingle);
    auto g = guard(2000);
    testing::internal::CaptureStderr();
    int status = EventLoop::instance().run();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, err.find("NilObjectException")) << err;
}

}
