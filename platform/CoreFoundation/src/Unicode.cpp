/*
 * Converts between UTF-8 and UTF-16 units and normalizes text, all through utf8proc. decodeUtf8
 * reads code points with utf8proc_iterate and splits those above U+FFFF into surrogate pairs.
 * encodeUtf8 joins pairs back and rejects lone surrogates. normalize cuts the text at lone
 * surrogates and sends each run through UTF-8, utf8proc_map and back.
 */
#include "Unicode.h"

#include <CoreFoundation/CFString.h>

#include <cstdlib>
#include <memory>
#include <utf8proc.h>

namespace tcf {
namespace {

bool isHigh(UniChar u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(UniChar u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Example: U+1F600 minus 0x10000 is 0xF600. 0xF600 >> 10 is 0x3D, giving 0xD83D, and 0xF600 &
// 0x3FF is 0x200, giving 0xDE00.
void appendCodePoint(std::int32_t cp, Units &out) {
    if (cp < 0x10000) {
        out.push_back(static_cast<UniChar>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<UniChar>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<UniChar>(0xDC00 + (cp & 0x3FF)));
    }
}

// UTF8PROC_STABLE is set for every form. An unknown form gives 0, which makes normalize leave the
// text alone.
utf8proc_option_t optionsFor(CFIndex form) {
    switch (form) {
    case kCFStringNormalizationFormD:
        return utf8proc_option_t(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE);
    case kCFStringNormalizationFormKD:
        return utf8proc_option_t(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT);
    case kCFStringNormalizationFormC:
        return utf8proc_option_t(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
    case kCFStringNormalizationFormKC:
        return utf8proc_option_t(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT);
    default:
        return utf8proc_option_t(0);
    }
}

// Normalizes a run free of unpaired surrogates and appends it to out. A run
// utf8proc refuses is kept as it was rather than dropped.
void normalizeRun(const UniChar *units, std::size_t count, utf8proc_option_t options, Units &out) {
    if (count == 0)
        return;
    std::string utf8;
    if (encodeUtf8(units, count, utf8)) {
        utf8proc_uint8_t *mapped = nullptr;
        // The length is passed, so NUL characters are text like any other.
        utf8proc_ssize_t length =
            utf8proc_map(reinterpret_cast<const utf8proc_uint8_t *>(utf8.data()),
                         static_cast<utf8proc_ssize_t>(utf8.size()), &mapped, options);
        // utf8proc_map allocates the result with malloc; the owner frees it on both exits.
        std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(mapped, &std::free);
        Units result;
        if (length >= 0 &&
            decodeUtf8({reinterpret_cast<const char *>(mapped), static_cast<std::size_t>(length)},
                       result)) {
            out.insert(out.end(), result.begin(), result.end());
            return;
        }
    }
    out.insert(out.end(), units, units + count);
}

} // namespace

bool decodeUtf8(std::string_view bytes, Units &out) {
    out.clear();
    out.reserve(bytes.size());
    auto *p = reinterpret_cast<const utf8proc_uint8_t *>(bytes.data());
    auto left = static_cast<utf8proc_ssize_t>(bytes.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t used = utf8proc_iterate(p, left, &cp);
        // A malformed sequence makes utf8proc_iterate return a negative count, which ends the
        // decode.
        if (used <= 0)
            return false;
        appendCodePoint(cp, out);
        p += used;
        left -= used;
    }
    return true;
}

bool encodeUtf8(const UniChar *units, std::size_t count, std::string &out) {
    out.clear();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::int32_t cp = units[i];
        if (isHigh(units[i])) {
            if (i + 1 >= count || !isLow(units[i + 1]))
                return false;
            // The reverse of appendCodePoint: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (isLow(units[i])) {
            return false;
        }
        utf8proc_uint8_t buf[4];
        // A valid code point takes 1 to 4 bytes, which fit buf.
        utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
        out.append(reinterpret_cast<const char *>(buf), static_cast<std::size_t>(n));
    }
    return true;
}

void normalize(Units &units, CFIndex form) {
    utf8proc_option_t options = optionsFor(form);
    if (options == 0)
        return;
    Units out;
    out.reserve(units.size());
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < units.size()) {
        bool paired = isHigh(units[i]) && i + 1 < units.size() && isLow(units[i + 1]);
        // A valid pair stays inside the current run.
        if (paired) {
            i += 2;
        } else if (isHigh(units[i]) || isLow(units[i])) {
            // The run before the lone surrogate is normalized, then the surrogate is copied
            // unchanged and a new run starts after it.
            normalizeRun(units.data() + runStart, i - runStart, options, out);
            out.push_back(units[i]);
            runStart = ++i;
        } else {
            ++i;
        }
    }
    // The last run, which may be the whole text, is flushed after the loop.
    normalizeRun(units.data() + runStart, units.size() - runStart, options, out);
    units.swap(out);
}

} // namespace tcf
