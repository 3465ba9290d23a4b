/*
 * Drives the framework's single io_context. Posted events and asynchronous completions go through
 * deliver, which drops them once a quit is under way and turns an escaping exception into a report
 * and quit(1). run serves the context one handler at a time, then calls the quit hook and the
 * finish hook in that order. quitting_ and exitStatus_ are shared by all of these.
 */
#include "EventLoop.h"

#include "Exceptions.h"

#include <boost/asio/post.hpp>

#include <cstdio>

namespace fw {

EventLoop& EventLoop::instance()
{
    static EventLoop loop;
    return loop;
}

void EventLoop::post(std::function<void()> event)
{
    boost::asio::post(io_, [this, event = std::move(event)] { deliver(event); });
}

void EventLoop::deliver(std::function<void()> const& event)
{
    if (quitting_)
        return;
    try {
        event();
    } catch (...) {
        reportUnhandled(std::current_exception());
    }
}

void EventLoop::reportUnhandled(std::exception_ptr e)
{
    std::string what;
    try {
        std::rethrow_exception(e);
    } catch (Exception const& ex) {
        what = ex.what();
    } catch (std::exception const& ex) {
        what = ex.what();
    } catch (...) {
        what = "unknown exception";
    }
    std::fprintf(stderr, "Unhandled exception: %s\n", what.c_str());
    std::fflush(stderr);
    quit(1);
}

int EventLoop::run()
{
    // restart lets a context that ran out of work in an earlier run serve again.
    io_.restart();
    while (!quitting_) {
        if (io_.run_one() == 0)
            break;
    }
    if (quitHook_) {
        // Closing windows raises their Close events; they run as part of
        // the quit and cannot restart the loop.
        bool const wasQuitting = quitting_;
        // deliver ignores events while quitting_ is set, so it is cleared for the hook to let the
        // Close events it raises run. A quit made during the hook stays recorded afterwards.
        quitting_ = false;
        try {
            quitHook_();
        } catch (...) {
            reportUnhandled(std::current_exception());
        }
        quitting_ = wasQuitting || quitting_;
    }
    if (finishHook_)
        finishHook_();
    return exitStatus_;
}

void EventLoop::runNested(std::function<bool()> const& done)
{
    // Unlike run, this does not restart the context first.
    while (!quitting_ && !done()) {
        if (io_.run_one() == 0)
            break;
    }
}

void EventLoop::setDisplayHooks(std::function<void()> idle, std::function<void()> finish)
{
    idleHook_ = std::move(idle);
    finishHook_ = std::move(finish);
}

void EventLoop::quit(int exitStatus)
{
    // The first quit decides the status, unless a later failure must be seen.
    if (!quitting_ || (exitStatus != 0 && exitStatus_ == 0))
        exitStatus_ = exitStatus;
    quitting_ = true;
}

void EventLoop::reset()
{
    io_.restart();
    quitting_ = false;
    // The idle and finish hooks are kept.
    exitStatus_ = 0;
    quitHook_ = nullptr;
}

void QuitApplication(int exitStatus)
{
    EventLoop::instance().quit(exitStatus);
}

void RuntimeBackgroundTask()
{
    EventLoop& loop = EventLoop::instance();
    if (loop.idleHook_)
        loop.idleHook_();
}

}
