#pragma once

// Conversions between the text encodings plug-ins hand the host.

#include <optional>
#include <string>
#include <string_view>

namespace fw {

// UTF-16 or UTF-32 text to UTF-8. Little-endian unless a byte order mark
// says otherwise; the mark is dropped. Nothing for text that is not valid in
// its encoding (unpaired surrogates, code points past U+10FFFF, a cut-off
// last unit).
std::optional<std::string> Utf16ToUtf8(std::string_view bytes);
std::optional<std::string> Utf32ToUtf8(std::string_view bytes);

// UTF-8 text to little-endian UTF-16 code units (no mark); nothing for text
// that is not valid UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

}
