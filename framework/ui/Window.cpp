/*
 * Keeps the list of open windows and drives each window's life: Constructor raises CreateControls,
 * Layout and Open, retains the window and adds it to the list, and tells the presenter if it is
 * visible. Close raises Close and then, whatever the handler does, tells the presenter, drops the
 * controls and releases the list's reference. The free functions work on a snapshot of the list,
 * taken as references, so closing windows while walking it is allowed.
 */
#include "Window.h"

#include "Controls.h"
#include "Presenter.h"

#include <algorithm>

namespace fw {

namespace {
// Oldest first. The pointers are raw; the reference each one stands for is the retain() in
// Constructor, which Close gives back.
std::vector<Window*>& openWindows()
{
    static std::vector<Window*> windows;
    return windows;
}
}

ClassInfo const& Window::Class()
{
    using W = Window;
    // Built once, on first use. Title and Visible go through their accessors, so setting them
    // reaches the presenter; the events are listed in the order of the Event enum's values.
    static ClassInfo const info("Window", &EventSource::Class(),
        {MakeField("Placement", PropertyType::Integer, &W::placement_),
         MakeField("Width", PropertyType::Integer, &W::width_),
         MakeField("Height", PropertyType::Integer, &W::height_),
         MakeField("MinWidth", PropertyType::Integer, &W::minWidth_),
         MakeField("MinHeight", PropertyType::Integer, &W::minHeight_),
         MakeField("MaxWidth", PropertyType::Integer, &W::maxWidth_),
         MakeField("MaxHeight", PropertyType::Integer, &W::maxHeight_),
         MakeField("Frame", PropertyType::Integer, &W::frame_),
         MakeField("Composite", PropertyType::Boolean, &W::composite_),
         MakeField("HasBackColor", PropertyType::Boolean, &W::hasBackColor_),
         MakeField("BackColor", PropertyType::Color, &W::backColor_),
         MakeProperty("Title", PropertyType::String, &W::Title, &W::setTitle),
         MakeProperty("Visible", PropertyType::Boolean, &W::Visible, &W::setVisible),
         MakeField("FullScreen", PropertyType::Boolean, &W::fullScreen_),
         MakeField("MenuBarVisible", PropertyType::Boolean, &W::menuBarVisible_),
         MakeField("CloseButton", PropertyType::Boolean, &W::closeButton_),
         MakeField("Resizeable", PropertyType::Boolean, &W::resizeable_),
         MakeField("LiveResize", PropertyType::Boolean, &W::liveResize_),
         MakeField("MaximizeButton", PropertyType::Boolean, &W::maximizeButton_),
         MakeField("MinimizeButton", PropertyType::Boolean, &W::minimizeButton_),
         MakeField("FullScreenButton", PropertyType::Boolean, &W::fullScreenButton_),
         MakeField("MacProcId", PropertyType::Integer, &W::macProcId_)},
        {{"CreateControls", "( Window )"}, {"Layout", "( Window )"}, {"Open", "( Window )"},
         {"Close", "( Window )"}});
    return info;
}

Window::Window() = default;

Window::~Window()
{
    // Removes the window so the list is never left holding a pointer to a destroyed window.
    auto& windows = openWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void Window::Constructor()
{
    // Keeps the window alive through its handlers, even if one of them lets go of the last outside
    // reference.
    Ref<Window> self(this);
    raiseEvent(CreateControlsEvent);
    raiseEvent(LayoutEvent);
    open_ = true;
    // The list of open windows holds a reference: an open window lives until
    // it is closed, whoever else lets go of it.
    retain();
    openWindows().push_back(this);
    raiseEvent(OpenEvent);
    if (visible_)
        CurrentPresenter().windowShown(*this);
}

void Window::Show()
{
    setVisible(true);
}

void Window::setVisible(bool v)
{
    bool const wasVisible = visible_;
    visible_ = v;
    // Before Constructor opens the window only the flag changes; Constructor reports a visible
    // window itself.
    if (!open_)
        return;
    if (v && !wasVisible)
        CurrentPresenter().windowShown(*this);
    else if (!v && wasVisible)
        CurrentPresenter().windowClosed(*this);
}

void Window::Close()
{
    // closing_ is never reset, so a Close from inside the Close handler, or any later Close, does
    // nothing.
    if (!open_ || closing_)
        return;
    closing_ = true;
    // Holds the window across Finish, whose release() may drop the last reference but one.
    Ref<Window> self(this);
    // The window is gone whatever the handler does; its controls and the
    // open list's reference are dropped even when Close raises.
    struct Finish {
        Window* w;
        // Runs as the scope ends, also during unwinding: the presenter is told first, then the
        // controls go, and the list's reference is released last.
        ~Finish()
        {
            w->open_ = false;
            if (w->visible_)
                CurrentPresenter().windowClosed(*w);
            w->controls_.clear();
            w->controlNames_.clear();
            auto& windows = openWindows();
            auto it = std::find(windows.begin(), windows.end(), w);
            // Releases only if the window is still listed, so the list's single reference is never
            // released twice.
            if (it != windows.end()) {
                windows.erase(it);
                w->release();
            }
        }
    } finish{this};
    raiseEvent(CloseEvent);
}

void Window::_AddControl(String const& name, Object* control)
{
    // Only rectangular controls learn their owner; every control is still registered.
    if (auto* rect = dynamic_cast<RectControl*>(control))
        rect->setOwner(this);
    // Names and controls are parallel vectors: index i of one belongs to index i of the other.
    controlNames_.push_back(name);
    controls_.push_back(Ref<Object>(control));
}

Ref<Object> Window::_ControlByName(String const& name) const
{
    // With duplicate names the first one added wins; nullptr when none matches.
    for (size_t i = 0; i < controls_.size(); ++i)
        if (controlNames_[i] == name)
            return controls_[i];
    return nullptr;
}

void Window::contentChanged()
{
    if (open_ && visible_)
        CurrentPresenter().windowChanged(*this);
}

Ref<Window> RuntimeGetImplicitWindow(std::string_view className)
{
    for (Window* w : openWindows())
        if (w->implicitName() == className)
            return Ref<Window>(w);
    return nullptr;
}

std::vector<Ref<Window>> OpenWindows()
{
    std::vector<Ref<Window>> result;
    for (Window* w : openWindows())
        result.emplace_back(w);
    return result;
}

void CloseAllWindows()
{
    // A snapshot: Close erases from the live list, and the references keep every window alive
    // until the loop ends.
    auto windows = OpenWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        (*it)->Close();
}

bool CloseFrontWindow()
{
    auto windows = OpenWindows();
    // Newest first; false when no open window is visible.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->Visible()) {
            (*it)->Close();
            return true;
        }
    }
    return false;
}

}
