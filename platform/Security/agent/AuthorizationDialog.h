// The window in which the user answers a request for a right.
#pragma once

#include <string>

namespace security::agent {

// Shows a modal window titled "Authorization" that names `program` and
// `right` (both already printable), and waits for the answer: true for
// "Allow" (or Return), false for "Cancel" (or Escape, or the close box).
// The toolkit's display must be open.
bool AskUser(std::string const& program, std::string const& right);

}  // namespace security::agent
