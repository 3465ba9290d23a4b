#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ditto {

// What the launcher asks of us: unpack the zip archive `source` into the
// folder `destination`.
struct Command {
    std::string source;
    std::string destination;
};

// Accepts only `-x -k SRC DST`, with the flags in any order, separate or
// combined (-xk, -kx); "--" ends the flags. Anything else is a usage error.
// `args` excludes the program name.
std::optional<Command> parseCommandLine(std::span<const std::string_view> args);

// The usage line printed on a usage error.
std::string_view usageText();

} // namespace ditto
