#pragma once

// One visible framework window on the display: a toolkit window of the
// design's size and title, the application's menu bar above the content when
// the design shows it, and a widget per visual control. The framework keeps
// the state; update() copies it into the widgets, which then draw it.

#include "DisplayMenu.h"
#include "Window.h"

#include <FL/Fl_Double_Window.H>

#include <memory>
#include <utility>
#include <vector>

class Fl_Menu_Bar;

namespace fw {

class DisplayWindow : public Fl_Double_Window {
public:
    // The menu bar's height above the design's content.
    static constexpr int kMenuBarHeight = 25;

    DisplayWindow(Window& window, MenuItem* menuBar);

    // Copies the framework's state (title, texts, values) into the widgets.
    void update();
    // Moves the window where its design's Placement puts it.
    void place();
    // A line of the toolkit's own inside the progress bars (empty: none),
    // such as the countdown to a retry.
    void note(std::string const& text);

private:
    static void closeBox(Fl_Widget*, void* data);
    int contentTop() const { return menu_ ? kMenuBarHeight : 0; }

    WeakRef<Window> window_;
    std::unique_ptr<DisplayMenu> menuTable_;
    Fl_Menu_Bar* menu_ = nullptr;
    // Each visual control with the widget that shows it.
    std::vector<std::pair<Ref<Object>, Fl_Widget*>> widgets_;
};

}
