#include "DisplayLoop.h"

#include "EventLoop.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <chrono>
#include <cstdint>

#include <sys/timerfd.h>
#include <unistd.h>

namespace fw {

namespace {
// How often the toolkit's own timers are looked at when nothing else wakes it.
constexpr auto kTick = std::chrono::milliseconds(100);
// How long content changes wait before they are drawn, so a fast download
// draws at most one frame per slice instead of one per received piece.
constexpr auto kFrame = std::chrono::milliseconds(15);
// While a menu is held open: how often the Asio loop gets a slice, and how
// long one slice may run its handlers; the rest is the menu's.
constexpr long kAsioSliceNs = 5000000;
constexpr auto kSliceBudget = std::chrono::microseconds(4000);
}

DisplayLoop::DisplayLoop(boost::asio::io_context& io, int connection)
    : io_(io)
    , connection_(io, connection)
    , tick_(io)
    , soon_(io)
    , slices_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
    watch();
    tick();
}

DisplayLoop::~DisplayLoop()
{
    stop();
}

void DisplayLoop::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    boost::system::error_code ec;
    connection_.cancel(ec);
    // The descriptor belongs to Xlib; it must not be closed here.
    connection_.release();
    tick_.cancel();
    soon_.cancel();
    slice(false);
}

void DisplayLoop::slice(bool on)
{
    if (!slices_.valid())
        return;
    itimerspec every{};
    if (on) {
        every.it_interval.tv_nsec = kAsioSliceNs;
        every.it_value.tv_nsec = kAsioSliceNs;
        Fl::add_fd(slices_.get(), FL_READ, keepAsioGoing, this);
    } else {
        Fl::remove_fd(slices_.get());
    }
    ::timerfd_settime(slices_.get(), 0, &every, nullptr);
}

void DisplayLoop::watch()
{
    if (watching_ || stopped_)
        return;
    watching_ = true;
    connection_.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                           [this](boost::system::error_code const& ec) {
                               if (ec)
                                   return;
                               watching_ = false;
                               serve();
                           });
}

void DisplayLoop::tick()
{
    if (stopped_)
        return;
    tick_.expires_after(kTick);
    tick_.async_wait([this](boost::system::error_code const& ec) {
        if (ec)
            return;
        serve();
        tick();
    });
}

void DisplayLoop::serveSoon()
{
    if (soonPending_ || stopped_)
        return;
    soonPending_ = true;
    soon_.expires_after(kFrame);
    soon_.async_wait([this](boost::system::error_code const& ec) {
        if (ec)
            return;
        soonPending_ = false;
        serve();
    });
}

void DisplayLoop::serve()
{
    if (stopped_)
        return;
    // Called again from inside the toolkit (a slice of the Asio loop under an
    // open menu): the toolkit is busy already and serves itself.
    if (inToolkit_ > 0 && modal_ == 0)
        return;
    ++inToolkit_;
    if (inToolkit_ == 1)
        slice(true);
    Fl::check();
    // Events Xlib read ahead while drawing do not wake the descriptor.
    for (int i = 0; i < 16 && fl_display && XQLength(fl_display) > 0; ++i)
        Fl::check();
    if (inToolkit_ == 1)
        slice(false);
    --inToolkit_;
    watch();
}

void DisplayLoop::keepAsioGoing(int slices, void* data)
{
    // Only reached while the toolkit runs a loop of its own inside serve().
    uint64_t expired = 0;
    if (::read(slices, &expired, sizeof expired) < 0)
        return; // woken, but the slice is not due yet
    auto* self = static_cast<DisplayLoop*>(data);
    auto const end = std::chrono::steady_clock::now() + kSliceBudget;
    while (!self->stopped_ && std::chrono::steady_clock::now() < end)
        if (self->io_.poll_one() == 0)
            break;
    if (self->stopped_)
        return;
    // A quit while a menu is held open: the menu lets go, as on Escape, so
    // the toolkit's loop returns and the run can end.
    if (EventLoop::instance().quitting() && Fl::grab()) {
        Fl::e_keysym = FL_Escape;
        Fl::handle(FL_KEYBOARD, Fl::grab());
    }
}

}
