/*
 * Parses ditto's arguments, accepting only the unpack-a-zip form. Leading words that start with
 * '-' are read as bundles of the flag letters x and k; any other letter rejects the whole line.
 * Whatever follows must be exactly two non-empty operands.
 */
#include "CommandLine.h"

#include <vector>

namespace ditto {

std::optional<Command> parseCommandLine(std::span<const std::string_view> args)
{
    bool extract = false;
    bool zipFormat = false;
    size_t index = 0;
    for (; index < args.size(); ++index) {
        std::string_view arg = args[index];
        // The "--" itself is consumed; every later word is an operand, even one starting with '-'.
        if (arg == "--") {
            ++index;
            break;
        }
        // A lone "-" or a word without a leading '-' ends the flags and becomes the first operand.
        if (arg.size() < 2 || arg[0] != '-')
            break;
        for (char flag : arg.substr(1)) {
            if (flag == 'x')
                extract = true;
            else if (flag == 'k')
                zipFormat = true;
            else
                return std::nullopt; // Copying, archiving and the rest are not ours.
        }
    }

    std::span<const std::string_view> operands = args.subspan(index);
    // For ["-xk", "a.zip", "out"] the index stops at 1, giving two operands with both flags set.
    if (!extract || !zipFormat || operands.size() != 2)
        return std::nullopt;
    if (operands[0].empty() || operands[1].empty())
        return std::nullopt;
    return Command{std::string(operands[0]), std::string(operands[1])};
}

std::string_view usageText()
{
    return "usage: ditto -x -k ARCHIVE DESTINATION";
}

} // namespace ditto
