#pragma once

// Timer: Mode 0 is off, 1 fires once Period milliseconds after it was armed
// and then turns itself off, 2 fires every Period milliseconds. Setting Mode
// to 1 or 2 (again) arms it from now; setting Period while it is armed
// restarts the count with the new period. Each firing is an event of its own.

#include "EventSource.h"

#include <boost/asio/steady_timer.hpp>

namespace fw {

class Timer : public EventSource {
public:
    enum { ModeOff = 0, ModeSingle = 1, ModeMultiple = 2 };
    enum Event { Action = 0 };

    Timer();
    void Constructor() {}
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    int32_t Mode() const { return mode_; }
    void setMode(int32_t mode);
    int32_t Period() const { return period_; }
    void setPeriod(int32_t period);

private:
    void arm();
    void fire(uint32_t generation);

    int32_t mode_ = ModeOff;
    int32_t period_ = 1000;
    uint32_t generation_ = 0;
    boost::asio::steady_timer timer_;
};

}
