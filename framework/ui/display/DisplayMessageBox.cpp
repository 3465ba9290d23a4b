#include "DisplayMessageBox.h"

#include "DisplayLabel.h"
#include "DisplayLoop.h"
#include "DisplayWindowRole.h"
#include "EventLoop.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <string>

namespace fw {

namespace {

constexpr int kMargin = 20;
constexpr int kTextWidth = 360;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 28;

void answered(Fl_Widget* button, void*) { button->window()->hide(); }
// The close box (and Escape) answers the box as OK does.
void closed(Fl_Widget* box, void*) { static_cast<Fl_Window*>(box)->hide(); }

}

void RunMessageBox(DisplayLoop& loop, std::string_view title, std::string_view text, Fl_Window* owner)
{
    std::string const message(text);
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    int textW = kTextWidth, textH = 0;
    fl_measure(message.c_str(), textW, textH, 0);
    // Room for the label's inner margin, and never narrower than a short line.
    textW = std::max(textW + 12, 260);
    textH = std::max(textH, FL_NORMAL_SIZE + 4);

    int const w = textW + 2 * kMargin;
    int const h = kMargin + textH + kMargin + kButtonHeight + kMargin / 2 + 4;
    std::string const caption(title);
    Fl_Window dialog(w, h, caption.c_str());
    Fl_Box box(kMargin, kMargin, textW, textH);
    box.box(FL_NO_BOX);
    box.align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP);
    box.copy_label(PlainLabel(message).c_str());
    Fl_Return_Button ok(w - kMargin - kButtonWidth, h - kMargin / 2 - 4 - kButtonHeight, kButtonWidth,
                        kButtonHeight, "OK");
    ok.callback(answered);
    dialog.end();
    dialog.callback(closed);
    dialog.set_modal();
    dialog.size_range(w, h, w, h);

    if (owner && !owner->shown())
        owner = nullptr;
    int sx, sy, sw, sh;
    if (owner) {
        // Over the window it speaks for, but never off its screen.
        Fl::screen_xywh(sx, sy, sw, sh, owner->x() + owner->w() / 2, owner->y() + owner->h() / 2);
        int const x = std::clamp(owner->x() + (owner->w() - w) / 2, sx, std::max(sx, sx + sw - w));
        int const y = std::clamp(owner->y() + (owner->h() - h) / 2, sy, std::max(sy, sy + sh - h));
        dialog.position(x, y);
        // The toolkit makes a modal window transient for the first window
        // in its list before it maps it.
        Fl::first_window(owner);
    } else {
        Fl::screen_xywh(sx, sy, sw, sh, 0);
        dialog.position(sx + (sw - w) / 2, sy + (sh - h) / 3);
    }
    // A window manager reads what a window is when it first maps it, and
    // the toolkit maps the box as it makes it: the server is held until the
    // box is named a dialog that can only be moved and closed, so the
    // manager never sees a plain window it may minimize, and lose.
    XGrabServer(fl_display);
    dialog.show();
    NameAfterTheLauncher(dialog);
    MakeDialog(dialog, owner);
    XUngrabServer(fl_display);
    XFlush(fl_display);
    ok.take_focus();

    loop.enterModal();
    loop.serve();
    EventLoop::instance().runNested([&] {
        if (!dialog.shown())
            return true;
        // Some window managers (openbox) offer to minimize every dialog,
        // whatever it asks for; nothing but the box can answer it, so it
        // comes back at once.
        if (!dialog.visible()) {
            dialog.show();
            loop.serve();
        }
        return false;
    });
    loop.leaveModal();
    dialog.hide();
    loop.serveSoon();
}

}
