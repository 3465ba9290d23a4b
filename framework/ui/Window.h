#pragma once

// A window: its design properties, the controls it owns (registered by name)
// and the window events CreateControls, Layout and Close. Construction raises
// CreateControls, then Layout; a window is open from then until Close.

#include "EventSource.h"
#include "Value.h"

#include <string>
#include <vector>

namespace fw {

class Window : public EventSource {
public:
    enum Event { CreateControlsEvent = 0, LayoutEvent = 1, OpenEvent = 2, CloseEvent = 3 };

    Window();
    ~Window() override;
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    // The class name under which the window's implicit instance is found
    // ("MainWin.MainWin").
    virtual std::string implicitName() const { return classInfo().name(); }

    // Builds the window: raises CreateControls and Layout and opens it.
    void Constructor();
    void Show();
    // Raises Close, closes the window and drops its controls.
    void Close();
    bool isOpen() const { return open_; }

    // A new object of a control (or any) class in this window's context.
    template<class T>
    Ref<T> __New() { return New<T>(); }

    void _AddControl(String const& name, Object* control);
    Ref<Object> _ControlByName(String const& name) const;
    std::vector<Ref<Object>> const& controls() const { return controls_; }

    // The presenter is told when a visible window's content changes.
    void contentChanged();

    // Design properties.
    String Title() const { return title_; }
    void setTitle(String const& t) { title_ = t; contentChanged(); }
    bool Visible() const { return visible_; }
    void setVisible(bool v);

    int32_t placement_ = 0, width_ = 0, height_ = 0, minWidth_ = 0, minHeight_ = 0;
    int32_t maxWidth_ = 0, maxHeight_ = 0, frame_ = 0, macProcId_ = 0;
    bool composite_ = false, hasBackColor_ = false, fullScreen_ = false, menuBarVisible_ = true;
    bool closeButton_ = true, resizeable_ = true, liveResize_ = true, maximizeButton_ = true;
    bool minimizeButton_ = true, fullScreenButton_ = false;
    Color backColor_{255, 255, 255};

private:
    String title_;
    bool visible_ = false;
    bool open_ = false;
    bool closing_ = false;
    std::vector<String> controlNames_;
    std::vector<Ref<Object>> controls_;
};

// The open window whose class has this name, or nil.
Ref<Window> RuntimeGetImplicitWindow(std::string_view className);
// Every open window, oldest first.
std::vector<Ref<Window>> OpenWindows();
// Closes every open window, newest first (part of quitting).
void CloseAllWindows();
// Closes the newest visible window as if the user clicked its close box.
bool CloseFrontWindow();

}
