#include "AuthorizationDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <X11/Xutil.h>

#include <algorithm>
#include <optional>

namespace security::agent {

namespace {

constexpr int kMargin = 20;
constexpr int kMinTextWidth = 360;
constexpr int kLineGap = 6;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 28;
constexpr int kButtonGap = 10;

// The toolkit reads "@" as a symbol and "&" as a mnemonic; names show as given.
std::string plain(std::string const& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '@' || c == '&')
            out += c;
    }
    return out;
}

// Width and height of `text` in `font`, wrapped at `width` where it has spaces.
void measure(std::string const& text, Fl_Font font, int& width, int& height)
{
    fl_font(font, FL_NORMAL_SIZE);
    height = 0;
    fl_measure(text.c_str(), width, height, 0);
}

struct Answer {
    std::optional<bool> allowed;
};

void onCancel(Fl_Widget*, void* answer) { static_cast<Answer*>(answer)->allowed = false; }
void onAllow(Fl_Widget*, void* answer) { static_cast<Answer*>(answer)->allowed = true; }

// The launcher's windows and this one belong together for the desktop.
void nameForTheDesktop(Fl_Window& window)
{
    char name[] = "tarnholt-launcher";
    char wmClass[] = "Tarnholt Launcher";
    XClassHint hint{name, wmClass};
    XSetClassHint(fl_display, fl_xid(&window), &hint);
    XFlush(fl_display);
}

}

bool AskUser(std::string const& program, std::string const& right)
{
    std::string const asking = plain("\"" + program + "\" asks for the right");
    std::string const named = plain(right);

    int sx, sy, sw, sh;
    Fl::screen_xywh(sx, sy, sw, sh, 0);
    int const widest = std::max(kMinTextWidth, sw - 4 * kMargin);

    int askingW = kMinTextWidth, askingH = 0, namedW = kMinTextWidth, namedH = 0;
    measure(asking, FL_HELVETICA, askingW, askingH);
    measure(named, FL_HELVETICA_BOLD, namedW, namedH);
    // Room for the labels' inner margin; a long name widens the window up
    // to the screen rather than being cut.
    int const textW = std::min(std::max({askingW, namedW, kMinTextWidth}) + 12, widest);

    int const w = textW + 2 * kMargin;
    int const buttonsY = kMargin + askingH + kLineGap + namedH + kMargin;
    int const h = buttonsY + kButtonHeight + kMargin / 2 + 4;

    Answer answer;
    Fl_Window window(w, h, "Authorization");
    Fl_Box askingBox(kMargin, kMargin, textW, askingH);
    askingBox.box(FL_NO_BOX);
    askingBox.align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP);
    askingBox.copy_label(asking.c_str());
    Fl_Box namedBox(kMargin, kMargin + askingH + kLineGap, textW, namedH);
    namedBox.box(FL_NO_BOX);
    namedBox.align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
    namedBox.labelfont(FL_HELVETICA_BOLD);
    namedBox.copy_label(named.c_str());

    int const allowX = w - kMargin - kButtonWidth;
    Fl_Button cancel(allowX - kButtonGap - kButtonWidth, buttonsY, kButtonWidth, kButtonHeight, "Cancel");
    cancel.callback(onCancel, &answer);
    Fl_Return_Button allow(allowX, buttonsY, kButtonWidth, kButtonHeight, "Allow");
    allow.callback(onAllow, &answer);
    window.end();
    // Escape and the close box both reach the window's callback.
    window.callback(onCancel, &answer);
    window.set_modal();
    window.size_range(w, h, w, h);
    window.position(sx + (sw - w) / 2, sy + (sh - h) / 3);
    window.xclass("tarnholt-launcher");
    window.show();
    nameForTheDesktop(window);
    // Space on the focused button must not grant by accident.
    cancel.take_focus();

    while (!answer.allowed && Fl::first_window())
        Fl::wait();
    return answer.allowed.value_or(false);
}

}
