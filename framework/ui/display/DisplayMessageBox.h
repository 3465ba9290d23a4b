#pragma once

// The modal message box on the display: the message and an OK button.

#include <string_view>

class Fl_Window;

namespace fw {

class DisplayLoop;

// Shows the box and waits inside, serving the event loop (downloads and
// timers go on), until the user answers (OK, Return, Escape or the close
// box) or the run is quit. The box belongs to `owner` when there is one:
// centred over it and kept above it; else it is centred on the screen.
void RunMessageBox(DisplayLoop& loop, std::string_view title, std::string_view text, Fl_Window* owner);

}
