// Asks the user in a window on the display whether to grant a right. The
// window is drawn by a separate agent program beside this library, so the
// library stays free of any toolkit and the caller's process of any window
// of ours.
#pragma once

#include <string_view>

namespace security {

enum class WindowAnswer { Granted, Refused, NoDisplay, Failed };

// Starts the agent with the calling program's name and the right, and waits
// for its answer. NoDisplay when DISPLAY is unset or cannot be opened, or the
// agent cannot be started, so the caller can ask on the terminal instead.
// Refused when the user cancels or the agent is stopped by a signal; Failed
// when it ends in any other way.
WindowAnswer askInWindow(std::string_view right);

}  // namespace security
