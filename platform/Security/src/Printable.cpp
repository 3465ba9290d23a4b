/*
 * Escapes a name byte by byte so that it can be shown to the user.
 */
#include "Printable.h"

namespace security {

std::string printable(std::string_view name) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : name) {
        // A quote becomes \" and a backslash \\, so a name cannot close a quoted string.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace security
