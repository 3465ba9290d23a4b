#pragma once

// The toolkit reads "@" as a symbol and "&" as a mnemonic in labels; a
// framework text shows as typed, so both are doubled.

#include <string>
#include <string_view>

namespace fw {

inline std::string PlainLabel(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '@' || c == '&')
            out += c;
    }
    return out;
}

}
