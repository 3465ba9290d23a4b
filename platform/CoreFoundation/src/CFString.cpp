/*
 * Builds and reads the objects behind CFStringRef, which hold text as UTF-16 units. The creators
 * decode bytes (UTF-8, ASCII or UTF-16LE) into units and hand them to makeString, so each new
 * string starts with a count of 1. The readers either encode the units back to UTF-8 or ASCII or
 * copy them out directly. Only strings made by CFStringCreateMutableCopy are changed by
 * CFStringNormalize.
 */
#include "String.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

using tcf::as;
using tcf::Units;

namespace tcf {

// Strings made here are immutable. With nothrow new, an allocation failure yields nullptr, which
// callers pass on.
CFStringRef makeString(Units units) {
    return new (std::nothrow) CFStringObject(std::move(units), false);
}

} // namespace tcf

namespace {

// Any byte above 0x7F fails the whole decode rather than being replaced.
bool decodeAscii(std::string_view bytes, Units &out) {
    out.clear();
    for (unsigned char c : bytes) {
        if (c > 0x7F)
            return false;
        out.push_back(c);
    }
    return true;
}

// Each pair of bytes is one unit, low byte first: bytes 0x41 0x00 give U+0041. An odd count cannot
// be split into units, so it fails.
bool decodeUtf16le(std::string_view bytes, Units &out) {
    if (bytes.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        out.push_back(static_cast<UniChar>(static_cast<unsigned char>(bytes[i]) |
                                           static_cast<unsigned char>(bytes[i + 1]) << 8));
    return true;
}

bool decode(std::string_view bytes, CFStringEncoding encoding, Units &out) {
    switch (encoding) {
    case kCFStringEncodingUTF8:
        return tcf::decodeUtf8(bytes, out);
    case kCFStringEncodingASCII:
        return decodeAscii(bytes, out);
    case kCFStringEncodingUTF16LE:
        return decodeUtf16le(bytes, out);
    default:
        return false;
    }
}

// Only UTF-8 and ASCII can be written out. UTF-8 fails on an unpaired surrogate, and ASCII fails
// on any unit above 0x7F.
bool encode(const Units &units, CFStringEncoding encoding, std::string &out) {
    switch (encoding) {
    case kCFStringEncodingUTF8:
        return tcf::encodeUtf8(units.data(), units.size(), out);
    case kCFStringEncodingASCII:
        out.clear();
        for (UniChar u : units) {
            if (u > 0x7F)
                return false;
            out.push_back(static_cast<char>(u));
        }
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" {

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar *chars, CFIndex numChars) {
    if (numChars < 0 || (!chars && numChars > 0))
        return nullptr;
    return tcf::makeString(Units(chars, chars + numChars));
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char *cStr,
                                      CFStringEncoding encoding) {
    // A NUL-terminated buffer cannot carry UTF-16LE, whose bytes are often zero, so that encoding
    // is refused here and left to CFStringCreateWithBytes.
    if (!cStr || encoding == kCFStringEncodingUTF16LE)
        return nullptr;
    Units units;
    return decode(cStr, encoding, units) ? tcf::makeString(std::move(units)) : nullptr;
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8 *bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
    if (numBytes < 0 || (!bytes && numBytes > 0))
        return nullptr;
    std::string_view view(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(numBytes));
    // Only for an external representation is a leading byte-order mark for the chosen encoding
    // dropped; otherwise it is decoded as a character.
    if (isExternalRepresentation) {
        if (encoding == kCFStringEncodingUTF8 && view.starts_with("\xEF\xBB\xBF"))
            view.remove_prefix(3);
        else if (encoding == kCFStringEncodingUTF16LE && view.starts_with("\xFF\xFE"))
            view.remove_prefix(2);
    }
    Units units;
    return decode(view, encoding, units) ? tcf::makeString(std::move(units)) : nullptr;
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex maxLength,
                                             CFStringRef theString) {
    auto *source = as<CFStringObject>(theString);
    if (!source || maxLength < 0)
        return nullptr;
    // The copy owns its own units, so normalizing it leaves theString unchanged.
    return new (std::nothrow) CFStringObject(source->units, true);
}

void CFStringNormalize(CFMutableStringRef theString, CFStringNormalizationForm theForm) {
    auto *str = as<CFStringObject>(theString);
    if (str && str->mutableString)
        tcf::normalize(str->units, theForm);
}

CFIndex CFStringGetLength(CFStringRef theString) {
    auto *str = as<CFStringObject>(theString);
    return str ? static_cast<CFIndex>(str->units.size()) : 0;
}

Boolean CFStringGetCString(CFStringRef theString, char *buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
    if (!buffer || bufferSize <= 0)
        return false;
    // Writing the terminator first leaves an empty string in buffer whenever a later check fails.
    buffer[0] = '\0';
    auto *str = as<CFStringObject>(theString);
    std::string text;
    if (!str || !encode(str->units, encoding, text))
        return false;
    // A NUL inside the text would silently shorten it for the reader.
    if (text.find('\0') != std::string::npos)
        return false;
    // The terminator needs one byte: "abc" fits a bufferSize of 4 but not 3.
    if (text.size() + 1 > static_cast<std::size_t>(bufferSize))
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar *buffer) {
    auto *str = as<CFStringObject>(theString);
    // Length is compared with the room left after location, so the sum cannot overflow: with 5
    // units, location 3 accepts length 2 and rejects 3. Bad arguments copy nothing.
    if (!str || !buffer || range.location < 0 || range.length < 0 ||
        static_cast<std::size_t>(range.location) > str->units.size() ||
        static_cast<std::size_t>(range.length) > str->units.size() - range.location)
        return;
    std::copy_n(str->units.begin() + range.location, range.length, buffer);
}

const UniChar *CFStringGetCharactersPtr(CFStringRef theString) {
    auto *str = as<CFStringObject>(theString);
    // An empty string yields nullptr rather than a pointer to no units.
    return str && !str->units.empty() ? str->units.data() : nullptr;
}

} // extern "C"

