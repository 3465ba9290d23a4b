/*
 * Declares the control classes. RectControl holds the design properties common to every control as
 * public fields, plus a link to its window, and ProgressBar and Label add their own. Properties
 * whose change must reach the window are private behind setters; the rest are plain fields.
 */
#pragma once

// The visual controls the launcher's windows use: a progress bar and a label,
// both RectControls with the common design properties.

#include "EventSource.h"

namespace fw {

class Window;

class RectControl : public EventSource {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    void Constructor() {}
    // owner_ is locked on each change; until setOwner is called, changed reaches no window.
    void setOwner(Window* w) { owner_ = WeakRef<Window>(w); }

    String name_, helpTag_, initialParent_;
    int32_t index_ = 0, left_ = 0, top_ = 0, width_ = 0, height_ = 0, tabPanelIndex_ = 0;
    bool lockLeft_ = false, lockTop_ = false, lockRight_ = false, lockBottom_ = false;
    bool visible_ = true, autoDeactivate_ = true, enabled_ = true;

protected:
    void changed();

private:
    WeakRef<Window> owner_;
};

class ProgressBar : public RectControl {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    int32_t Value() const { return value_; }
    void setValue(int32_t v);
    int32_t Maximum() const { return maximum_; }
    void setMaximum(int32_t m);

private:
    int32_t value_ = 0;
    // Maximum starts at 100, so Value reads as a percentage until Maximum is set.
    int32_t maximum_ = 100;
};

class Label : public RectControl {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    String Text() const { return text_; }
    void setText(String const& t);
    int32_t TextUnit() const { return textUnit_; }
    void setTextUnit(int32_t u) { textUnit_ = u; }

    int32_t tabIndex_ = 0, textAlign_ = 0;
    Color textColor_{};
    bool multiLine_ = false, selectable_ = false, transparent_ = false;
    bool bold_ = false, italic_ = false, underline_ = false;
    String textFont_, dataSource_, dataField_;
    double textSize_ = 0;

private:
    String text_;
    int32_t textUnit_ = 0;
};

}
