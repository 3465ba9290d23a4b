#pragma once

// The framework's event loop: one boost::asio::io_context on the main thread.
// Every framework event (timer firings, socket events, the application's
// Open, window closes) is posted to it and delivered one at a time. The one
// place an event runs inside another handler is runNested: a modal box waits
// there, and whatever was queued meanwhile is delivered while the handler
// that opened the box has not yet returned. The loop knows nothing of
// windows: whoever shows the run sets the display hooks. An exception that no handler
// catches ends up here: it is reported on standard error and the run ends
// with a non-zero exit status.

#include <boost/asio/io_context.hpp>

#include <functional>

namespace fw {

class EventLoop {
public:
    static EventLoop& instance();

    boost::asio::io_context& io() { return io_; }

    // Queues a framework event; it runs later, on its own, from the loop.
    void post(std::function<void()> event);

    // Runs `event` now with the loop's handling of exceptions that nothing
    // caught. Asynchronous completions call this to deliver their events.
    void deliver(std::function<void()> const& event);

    // Runs until QuitApplication (or an unhandled exception) ends the run, or
    // nothing is left to wait for; returns the exit status.
    int run();

    // Serves the loop from inside a handler until `done` says so or the run
    // is quit: a modal dialog waits here while downloads and timers go on.
    void runNested(std::function<bool()> const& done);

    void quit(int exitStatus);
    bool quitting() const { return quitting_; }
    int exitStatus() const { return exitStatus_; }

    // Called after the loop stops; windows still open are closed here.
    void setQuitHook(std::function<void()> hook) { quitHook_ = std::move(hook); }

    // Set by whoever shows the run to the user: `idle` serves it once per
    // pass of a long loop (RuntimeBackgroundTask), `finish` tidies up once
    // the run is over. reset() leaves them in place.
    void setDisplayHooks(std::function<void()> idle, std::function<void()> finish);

    // For tests: a fresh loop state.
    void reset();

private:
    friend void RuntimeBackgroundTask();
    EventLoop() = default;
    void reportUnhandled(std::exception_ptr e);

    boost::asio::io_context io_;
    bool quitting_ = false;
    int exitStatus_ = 0;
    std::function<void()> quitHook_;
    std::function<void()> idleHook_;
    std::function<void()> finishHook_;
};

// Ends the event loop once the current handler has returned.
void QuitApplication(int exitStatus);

// Called once per pass by long loops on the main thread. Events stay queued
// until the loop runs again; this only keeps what the user sees current.
void RuntimeBackgroundTask();

}
