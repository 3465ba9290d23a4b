#pragma once

// How the framework shows things to the user: message boxes, the beep and
// the visible windows. There is no display here, so the presenter in use
// writes to the terminal; it is the one place that would change for a real
// window system.

#include <memory>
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

    virtual void idle() {}
    // The run is over; leave the terminal tidy.
    virtual void finish() {}
};

Presenter& CurrentPresenter();
void SetPresenter(std::unique_ptr<Presenter> presenter);

// Without a display: the text as one line on standard error.
std::unique_ptr<Presenter> MakeTerminalPresenter();

}
