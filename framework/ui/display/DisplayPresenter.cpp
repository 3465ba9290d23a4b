#include "Presenter.h"

#include "DisplayLoop.h"
#include "DisplayMessageBox.h"
#include "DisplayWindow.h"
#include "DisplayWindowRole.h"
#include "Application.h"
#include "EventLoop.h"
#include "Menus.h"
#include "RetryCountdown.h"
#include "Window.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>

namespace fw {

namespace {

// Real windows, drawn by the toolkit (FLTK) on an X display: each visible
// framework window becomes a toolkit window, message boxes are modal dialogs
// and the beep is the display's bell. The toolkit is served from the
// framework's event loop (DisplayLoop), so everything stays on one thread.
class DisplayPresenter final : public Presenter {
public:
    DisplayPresenter()
        : loop_(EventLoop::instance().io(), ConnectionNumber(fl_display))
    {
    }

    ~DisplayPresenter() override { finish(); }

    void messageBox(std::string_view text) override
    {
        // The dialog carries the application's name: the default window's
        // title, the first window opened.
        std::string title;
        if (auto windows = OpenWindows(); !windows.empty())
            title = windows.front()->Title().str();
        // The box speaks for the newest window on the screen.
        DisplayWindow* owner = nullptr;
        for (auto const& entry : windows_)
            if (entry.second->shown())
                owner = entry.second;
        RunMessageBox(loop_, title, text, owner);
    }

    void beep() override
    {
        fl_beep(FL_BEEP_DEFAULT);
        loop_.serveSoon();
    }

    void windowShown(Window& window) override
    {
        if (find(window))
            return;
        Application* app = RuntimeApplication();
        Ref<Object> bar = app ? app->MenuBar() : nullptr;
        auto* shown = new DisplayWindow(window, dynamic_cast<MenuItem*>(bar.get()));
        shown->place();
        shown->show();
        NameAfterTheLauncher(*shown);
        windows_.emplace_back(&window, shown);
        loop_.serve();
    }

    void windowChanged(Window& window) override
    {
        if (DisplayWindow* shown = find(window)) {
            shown->update();
            loop_.serveSoon();
        }
    }

    void windowClosed(Window& window) override
    {
        auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto const& e) { return e.first == &window; });
        if (it == windows_.end())
            return;
        if (waiting_ == &window) {
            countdown_.set(std::nullopt);
            waiting_ = nullptr;
        }
        DisplayWindow* shown = it->second;
        windows_.erase(it);
        shown->hide();
        // The toolkit may be inside this window's menu right now; it deletes
        // the window once it is out.
        Fl::delete_widget(shown);
        loop_.serveSoon();
    }

    // The bar of the waiting window says so and counts the seconds down.
    void retryPending(Window& window, std::optional<std::chrono::steady_clock::time_point> at) override
    {
        if (!find(window))
            return;
        if (waiting_ && waiting_ != &window)
            countdown_.set(std::nullopt);
        waiting_ = &window;
        countdown_.set(at);
    }

    // Long work on the main thread (the install's loops): keep the windows
    // drawn and the close box heard.
    void idle() override { loop_.serve(); }

    void finish() override
    {
        if (finished_)
            return;
        finished_ = true;
        countdown_.set(std::nullopt);
        waiting_ = nullptr;
        for (auto const& entry : windows_) {
            entry.second->hide();
            Fl::delete_widget(entry.second);
        }
        windows_.clear();
        Fl::check();
        loop_.stop();
        Fl::flush();
    }

private:
    DisplayWindow* find(Window& window) const
    {
        for (auto const& [w, shown] : windows_)
            if (w == &window)
                return shown;
        return nullptr;
    }

    void showNote()
    {
        if (DisplayWindow* shown = waiting_ ? find(*waiting_) : nullptr) {
            shown->note(countdown_.text());
            loop_.serveSoon();
        }
    }

    DisplayLoop loop_;
    std::vector<std::pair<Window*, DisplayWindow*>> windows_;
    bool finished_ = false;
    Window* waiting_ = nullptr;
    RetryCountdown countdown_{[this] { showNote(); }};
};

}

// Present only in a sanitizer build; see below.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

}

// The framework loads this library only when a display is named, and asks
// it here: windows on that display, or null when it cannot be reached. Kept
// apart so that a run without a display never maps the toolkit and Xlib.
extern "C" __attribute__((visibility("default"))) fw::Presenter* tarnholt_OpenDisplayPresenter()
{
    using namespace fw;
    char const* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return nullptr;
    // Asked first by hand: the toolkit would end the process on a display it
    // cannot open.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    // The game and the shell's commands must not inherit the connection.
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    // Fontconfig keeps what it matches for the first use of a font until the
    // process ends, which a leak checker would report at every exit: the
    // display and the one font the windows use are opened here, unwatched.
    if (__lsan_disable)
        __lsan_disable();
    fl_open_display(display);
    NameWindowsAfterTheLauncher();
    Fl::scheme("gtk+");
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    fl_width("Tarnholt");
    if (__lsan_enable)
        __lsan_enable();
    return new DisplayPresenter();
}
