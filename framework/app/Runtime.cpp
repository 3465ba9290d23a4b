#include "Runtime.h"

#include "Application.h"
#include "EventLoop.h"
#include "Menus.h"
#include "Window.h"

#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <malloc.h>
#include <memory>

namespace fw {

namespace {

// Without a display, two signals stand in for the user's hands: SIGUSR1
// closes the frontmost visible window, as its close box would (the way a
// test or a script closes a window), and SIGINT (Ctrl+C in the terminal)
// chooses the menu bar's quit item, as its shortcut would.
void chooseQuitItem()
{
    Application* app = RuntimeApplication();
    Ref<Object> bar = app ? app->MenuBar() : nullptr;
    if (Ref<QuitMenuItem> quit = FindQuitItem(dynamic_cast<MenuItem*>(bar.get())))
        quit->choose();
    else
        QuitApplication(0);
}

void watchCloseSignal(boost::asio::signal_set& signals)
{
    signals.async_wait([&signals](boost::system::error_code const& ec, int signal) {
        if (ec)
            return;
        EventLoop::instance().deliver([signal] {
            if (signal == SIGINT)
                chooseQuitItem();
            else
                CloseFrontWindow();
        });
        watchCloseSignal(signals);
    });
}

std::unique_ptr<boost::asio::signal_set>& closeSignals()
{
    // The set lives in the loop's io_context, so the loop must be destroyed
    // after it at exit: statics go in the reverse order of their making, so
    // the loop is made first.
    EventLoop::instance();
    static std::unique_ptr<boost::asio::signal_set> signals;
    return signals;
}

}

void InitializeFramework()
{
    // A peer that closes its end must show as a socket error, not end the run.
    std::signal(SIGPIPE, SIG_IGN);
    // Large strings (a chunk the install reads, a piece of a download) are
    // freed before the next is made: with the C library's usual threshold
    // every free handed the top of the heap back to the system and the next
    // string took it again, two brk calls each.
    ::mallopt(M_TRIM_THRESHOLD, 1 << 20);
    if (!closeSignals()) {
        closeSignals() = std::make_unique<boost::asio::signal_set>(EventLoop::instance().io(), SIGUSR1, SIGINT);
        watchCloseSignal(*closeSignals());
    }
}

void RunFrameworkInitialization(std::function<void()> createDefaultWindow)
{
    if (createDefaultWindow)
        createDefaultWindow();
}

int RunApplication()
{
    EventLoop& loop = EventLoop::instance();
    loop.setQuitHook([] { CloseAllWindows(); });
    loop.post([] {
        if (Application* app = RuntimeApplication())
            Ref<Application>(app)->raiseOpen();
    });
    int status = loop.run();
    if (closeSignals())
        closeSignals()->cancel();
    return status;
}

}
