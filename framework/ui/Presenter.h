#pragma once

// How the framework shows things to the user: message boxes, the beep and
// the visible windows. One presenter is in use for the whole run: the
// display presenter draws real windows when a display is reachable, the
// terminal presenter writes to standard error otherwise. The framework keeps
// every window's state; a presenter only shows it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

class Window;

class Presenter {
public:
    virtual ~Presenter() = default;

    // Modal: returns once the user has dismissed the box.
    virtual void messageBox(std::string_view text) = 0;
    virtual void beep() = 0;

    virtual void windowShown(Window& window) = 0;
    // A visible window's content changed (label text, progress value).
    virtual void windowChanged(Window& window) = 0;
    virtual void windowClosed(Window& window) = 0;
    // The window's work was cut short and starts again at `at`; without a
    // time, it has started again. A presenter with no room for such a note
    // may leave it out.
    virtual void retryPending(Window&, std::optional<std::chrono::steady_clock::time_point> /*at*/) {}

    virtual void idle() {}
    // The run is over; leave the terminal tidy.
    virtual void finish() {}
};

Presenter& CurrentPresenter();
void SetPresenter(std::unique_ptr<Presenter> presenter);

// Without a display: the text as one line on standard error.
std::unique_ptr<Presenter> MakeTerminalPresenter();

// Windows on the display named by DISPLAY; nil when none is set or it cannot
// be reached. The toolkit lives in a library of its own beside the
// framework's (libtarnholt_display.so), loaded only here.
std::unique_ptr<Presenter> MakeDisplayPresenter();

}
