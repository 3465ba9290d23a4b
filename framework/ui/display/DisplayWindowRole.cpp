#include "DisplayWindowRole.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace fw {

namespace {

// The Motif hints, which window managers still read for the functions and
// buttons a window's frame offers.
constexpr long kHintFunctions = 1, kHintDecorations = 2;
constexpr long kFunctionMove = 4, kFunctionClose = 32;
constexpr long kDecorationBorder = 2, kDecorationTitle = 8, kDecorationMenu = 16;

}

void NameWindowsAfterTheLauncher()
{
    // The toolkit writes this before a window is mapped, as the instance
    // name and, capitalized, as the class; the class proper follows below.
    Fl_Window::default_xclass(kWindowInstanceName);
}

void NameAfterTheLauncher(Fl_Window& window)
{
    Window const xid = fl_xid(&window);
    if (!xid)
        return;
    XClassHint hint;
    hint.res_name = const_cast<char*>(kWindowInstanceName);
    hint.res_class = const_cast<char*>(kWindowClassName);
    XSetClassHint(fl_display, xid, &hint);
}

void MakeDialog(Fl_Window& box, Fl_Window* owner)
{
    Window const xid = fl_xid(&box);
    if (!xid)
        return;
    if (Window const ownerXid = owner && owner->shown() ? fl_xid(owner) : 0)
        XSetTransientForHint(fl_display, xid, ownerXid);

    long hints[5] = {kHintFunctions | kHintDecorations, kFunctionMove | kFunctionClose,
                     kDecorationBorder | kDecorationTitle | kDecorationMenu, 0, 0};
    Atom const motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);

    Atom const type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(fl_display, xid, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
}

}
