/*
 * Formats ditto's diagnostics: report writes one prefixed stderr line, quoteName makes entry names
 * printable, and errorText wraps strerror.
 */
#include "Diagnostics.h"

#include <cstdio>
#include <cstring>

namespace ditto {

void report(std::string_view message)
{
    std::string line = "ditto: ";
    line.append(message);
    line.push_back('\n');
    // The whole line goes out in a single write and is flushed at once.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string quoteName(std::string_view name)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "'";
    for (unsigned char c : name) {
        // A newline byte becomes \x0a. Backslash and quote are escaped too, so a name can neither
        // close the quotes nor pass for an escape.
        if (c < 0x20 || c >= 0x7f || c == '\\' || c == '\'') {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "'";
    return out;
}

std::string errorText(int error)
{
    return std::strerror(error);
}

} // namespace ditto
