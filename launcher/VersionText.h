#pragma once

// What the content server's version page says. The settings keep a version
// in 16 bits, so only a version they can hold is one: anything else (a
// captive portal's page, a number with a fraction or an exponent, a number
// too large to record) would never equal the recorded version, and every
// run would download and install the whole game again.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnholt {

// The version the page names: after blanks, tabs, CR and LF at either end,
// a decimal integer, optionally signed, from -32768 to 32767. Nothing
// otherwise, an empty page included.
std::optional<int16_t> VersionFromPage(std::string_view body);

}
