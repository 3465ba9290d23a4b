// Asks the user at the controlling terminal whether to grant a right.
#pragma once

#include <string_view>

namespace security {

enum class Answer { Granted, Refused, NoTerminal };

// Writes `Allow "RIGHT"? [yes/no] ` to /dev/tty and reads one line: "yes" or
// "y" in any case grants, anything else or end of input before the newline
// refuses. Input typed before the question is discarded. NoTerminal when the
// process has no controlling terminal or runs in a background job.
Answer askOnTerminal(std::string_view right);

}  // namespace security
