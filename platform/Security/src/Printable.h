// Names that come from the caller, made safe to show to the user.
#pragma once

#include <string>
#include <string_view>

namespace security {

// Control bytes, bytes above ASCII, quotes and backslashes as escapes, so a
// name cannot rewrite the question put to the user or pass for another.
std::string printable(std::string_view name);

}  // namespace security
