#pragma once

// What the window manager learns of the launcher's windows beyond their
// title: that they are the launcher's own (WM_CLASS), and which of them are
// dialogs of which window.

class Fl_Window;

namespace fw {

// The name a desktop groups the launcher's windows by, and finds its icon by.
inline constexpr char kWindowInstanceName[] = "tarnholt-launcher";
inline constexpr char kWindowClassName[] = "Tarnholt Launcher";

// For every window made from now on, before it is shown.
void NameWindowsAfterTheLauncher();

// Once `window` is shown: WM_CLASS names the launcher.
void NameAfterTheLauncher(Fl_Window& window);

// Once `box` is shown: a dialog that can be neither minimized nor maximized,
// kept above `owner` (when there is one) as its transient.
void MakeDialog(Fl_Window& box, Fl_Window* owner);

}
