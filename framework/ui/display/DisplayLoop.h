#pragma once

// Serves the toolkit from the framework's Asio loop, both on the one main
// thread. The Asio loop watches the display connection and lets the toolkit
// read and handle what the server sent; a slow tick serves the toolkit's own
// timers and any events Xlib read ahead. While the toolkit runs a loop of its
// own (a menu held open), a timer descriptor the toolkit watches keeps the
// Asio loop going in short slices, so a download does not stall behind the
// menu. Not a toolkit timer: Debian's i386 toolkit times those with the
// 32-bit gettimeofday, which fails once the clock is past January 2038.

#include "UniqueFd.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

namespace fw {

class DisplayLoop {
public:
    // `connection` is the display connection's descriptor; it stays open.
    DisplayLoop(boost::asio::io_context& io, int connection);
    ~DisplayLoop();
    DisplayLoop(DisplayLoop const&) = delete;
    DisplayLoop& operator=(DisplayLoop const&) = delete;

    // Lets the toolkit handle its events and draw, now.
    void serve();
    // The same within a frame's time; many calls make one.
    void serveSoon();

    // While a modal dialog waits, the toolkit is served even from inside its
    // own loop, or the dialog could never be answered.
    void enterModal() { ++modal_; }
    void leaveModal() { --modal_; }

    // Stops watching; the toolkit is not served again.
    void stop();

private:
    void watch();
    void tick();
    static void keepAsioGoing(int slices, void* self);
    void slice(bool on);

    boost::asio::io_context& io_;
    boost::asio::posix::stream_descriptor connection_;
    boost::asio::steady_timer tick_;
    boost::asio::steady_timer soon_;
    bool watching_ = false;
    bool soonPending_ = false;
    int inToolkit_ = 0;
    int modal_ = 0;
    base::UniqueFd slices_; // a timerfd, armed while the toolkit runs its own loop
    bool stopped_ = false;
};

}
