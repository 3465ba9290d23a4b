/*
 * Turns one framework Window into a double-buffered toolkit window and keeps the two in step. The
 * constructor builds the menu bar when the design shows one and a widget for each progress bar or
 * label, and records each pair in widgets_. update() then copies the framework's state into those
 * widgets, touching only what changed, and note() writes a small line inside the progress bars.
 * The framework window is held weakly: once it is gone, update() and the posted close do nothing.
 */
#include "DisplayWindow.h"

#include "Controls.h"
#include "DisplayLabel.h"
#include "EventLoop.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Progress.H>

#include <algorithm>

namespace fw {

namespace {

// The system font: the toolkit's sans-serif face in its four styles.
Fl_Font systemFont(bool bold, bool italic)
{
    if (bold && italic)
        return FL_HELVETICA_BOLD_ITALIC;
    if (bold)
        return FL_HELVETICA_BOLD;
    return italic ? FL_HELVETICA_ITALIC : FL_HELVETICA;
}

Fl_Align labelAlign(Label const& label)
{
    // Text sits inside the box at its top and is clipped to it; only a multi-line label wraps.
    Fl_Align align = FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_CLIP;
    switch (label.textAlign_) {
    case 2:
        break; // centred
    case 3:
        align |= FL_ALIGN_RIGHT;
        break;
    default:
        align |= FL_ALIGN_LEFT;
        break;
    }
    if (label.multiLine_)
        align |= FL_ALIGN_WRAP;
    return align;
}

// The bar's fill: a calm blue, the same on every scheme.
Fl_Color const kProgressFill = fl_rgb_color(0x3d, 0x7e, 0xdb);

}

// Width and height are held to at least 1 pixel, so a 0×200 design opens 1×200.
DisplayWindow::DisplayWindow(Window& window, MenuItem* menuBar)
    : Fl_Double_Window(std::max<int32_t>(window.width_, 1), std::max<int32_t>(window.height_, 1))
    , window_(&window)
{
    auto table = std::make_unique<DisplayMenu>(menuBar);
    // The bar is added only when the design shows it and the menu has items. The window then grows
    // by kMenuBarHeight (300×200 becomes 300×225), and contentTop() shifts every control down by
    // the same amount. menuTable_ keeps the table alive while the bar points at it.
    if (window.menuBarVisible_ && !table->empty()) {
        menuTable_ = std::move(table);
        size(w(), h() + kMenuBarHeight);
        menu_ = new Fl_Menu_Bar(0, 0, w(), kMenuBarHeight);
        menu_->menu(menuTable_->table());
        menu_->box(FL_FLAT_BOX);
    }
    for (Ref<Object> const& control : window.controls()) {
        auto* rect = dynamic_cast<RectControl*>(control.get());
        // Only RectControls are considered, and only progress bars and labels get a widget. Other
        // controls never enter widgets_, so update() never sees them.
        if (!rect)
            continue;
        int const x = rect->left_, y = rect->top_ + contentTop(), cw = rect->width_, ch = rect->height_;
        Fl_Widget* widget = nullptr;
        if (dynamic_cast<ProgressBar*>(rect)) {
            auto* bar = new Fl_Progress(x, y, cw, ch);
            bar->selection_color(kProgressFill);
            widget = bar;
        } else if (auto* label = dynamic_cast<Label*>(rect)) {
            auto* box = new Fl_Box(x, y, cw, ch);
            // Opaque, so a new text never draws over the old one.
            box->box(FL_FLAT_BOX);
            box->align(labelAlign(*label));
            widget = box;
        }
        if (widget)
            widgets_.emplace_back(control, widget);
    }
    // Closes the group the window opened on construction, so widgets made later elsewhere are not
    // added to it.
    end();
    if (window.hasBackColor_) {
        color(fl_rgb_color(window.backColor_.red, window.backColor_.green, window.backColor_.blue));
        // Labels take the back colour as well, since their flat boxes would otherwise paint over
        // it.
        for (auto const& [control, widget] : widgets_)
            if (dynamic_cast<Label*>(control.get()))
                widget->color(color());
    }
    // The limits count the menu bar too, and a maximum of 0 leaves that side unbounded. A fixed
    // window gets its current size as both minimum and maximum.
    if (window.resizeable_)
        size_range(std::max<int32_t>(window.minWidth_, 1), std::max<int32_t>(window.minHeight_, 1) + contentTop(),
                   std::max<int32_t>(window.maxWidth_, 0), std::max<int32_t>(window.maxHeight_, 0) + contentTop());
    else
        size_range(w(), h(), w(), h());
    callback(closeBox, this);
    update();
}

void DisplayWindow::note(std::string const& text)
{
    for (auto const& [control, widget] : widgets_) {
        // Only progress bars carry the note, and one already showing this text is not redrawn. An
        // empty text clears the line.
        if (!dynamic_cast<ProgressBar*>(control.get()) || (widget->label() ? widget->label() : "") == text)
            continue;
        widget->copy_label(text.empty() ? nullptr : text.c_str());
        widget->labelsize(FL_NORMAL_SIZE - 2);
        widget->redraw();
    }
}

void DisplayWindow::update()
{
    Ref<Window> window = window_.lock();
    if (!window)
        return;
    if (std::string const title = window->Title().str(); !label() || title != label())
        copy_label(title.c_str());
    for (auto const& [control, widget] : widgets_) {
        // Every entry in widgets_ came from a RectControl in the constructor.
        auto* rect = static_cast<RectControl*>(control.get());
        if (rect->visible_ && !widget->visible())
            widget->show();
        else if (!rect->visible_ && widget->visible())
            widget->hide();
        if (rect->enabled_)
            widget->activate();
        else
            widget->deactivate();
        if (auto* bar = dynamic_cast<ProgressBar*>(rect)) {
            auto* progress = static_cast<Fl_Progress*>(widget);
            // The bar shows the value over the maximum, held between empty and
            // full whatever the framework was given.
            float const maximum = bar->Maximum() > 0 ? float(bar->Maximum()) : 1.0f;
            float const value = std::clamp(float(bar->Value()), 0.0f, maximum);
            if (progress->maximum() != maximum)
                progress->maximum(maximum);
            if (progress->value() != value)
                progress->value(value);
        } else if (auto* label = dynamic_cast<Label*>(rect)) {
            std::string const text = PlainLabel(label->Text().str());
            Fl_Font const font = systemFont(label->bold_, label->italic_);
            int const size = label->textSize_ > 0 ? int(label->textSize_) : FL_NORMAL_SIZE;
            Fl_Color const color = fl_rgb_color(label->textColor_.red, label->textColor_.green, label->textColor_.blue);
            // The label is redrawn only when its text, font, size or colour changed. A textSize_
            // of 0 falls back to the normal size.
            if (widget->label() && text == widget->label() && widget->labelfont() == font &&
                widget->labelsize() == size && widget->labelcolor() == color)
                continue;
            widget->copy_label(text.c_str());
            widget->labelfont(font);
            widget->labelsize(size);
            widget->labelcolor(color);
            widget->redraw();
        }
    }
}

void DisplayWindow::place()
{
    Ref<Window> window = window_.lock();
    int sx, sy, sw, sh;
    Fl::screen_xywh(sx, sy, sw, sh, 0);
    // Without a framework window the default case applies and the window manager chooses the
    // position.
    switch (window ? window->placement_ : 0) {
    case 1: {
        // Over the parent: the newest other visible window.
        for (Fl_Window* other = Fl::first_window(); other; other = Fl::next_window(other)) {
            if (other != this && other->shown()) {
                position(other->x() + (other->w() - w()) / 2, other->y() + (other->h() - h()) / 2);
                return;
            }
        }
        // With no other window on screen, the window is centred on the main screen instead.
        position(sx + (sw - w()) / 2, sy + (sh - h()) / 2);
        return;
    }
    case 2:
    case 3:
        // Centred on the main screen.
        position(sx + (sw - w()) / 2, sy + (sh - h()) / 2);
        return;
    default:
        // Where the window manager puts new windows.
        return;
    }
}

void DisplayWindow::closeBox(Fl_Widget*, void* data)
{
    // The toolkit also calls this for Escape; only the close box closes.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        return;
    auto* self = static_cast<DisplayWindow*>(data);
    // Only a weak reference travels with the posted task, so a window gone before it runs is
    // simply not closed.
    WeakRef<Window> weak = self->window_;
    // The window's Close event runs from the event loop, as every event does.
    EventLoop::instance().post([weak] {
        if (Ref<Window> window = weak.lock())
            window->Close();
    });
}

}
