#pragma once

#include <string>
#include <string_view>

namespace ditto {

// Writes "ditto: <message>" as one line on stderr, which the launcher logs.
void report(std::string_view message);

// An entry name fit for a message: quoted, with control and non-ASCII bytes
// escaped, so a hostile name cannot forge or garble log lines.
std::string quoteName(std::string_view name);

// strerror() for an errno value.
std::string errorText(int error);

} // namespace ditto
