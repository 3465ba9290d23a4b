// Conversions between UTF-8 and the UTF-16 units strings are held in, and
// Unicode normalization, all through utf8proc.
#pragma once

#include <CoreFoundation/CFBase.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tcf {

using Units = std::vector<UniChar>;

// False for malformed UTF-8 (overlong forms, encoded surrogates, values past
// U+10FFFF, cut-off sequences); out is then unspecified.
bool decodeUtf8(std::string_view bytes, Units &out);

// False when the units hold an unpaired surrogate, which UTF-8 cannot carry.
bool encodeUtf8(const UniChar *units, std::size_t count, std::string &out);

// Normalizes to NFD, NFKD, NFC or NFKC (the CFStringNormalizationForm
// values). Unpaired surrogates stay in place and split the text into runs
// that are normalized each on their own.
void normalize(Units &units, CFIndex form);

} // namespace tcf
