/*
 * Converts between UTF-8 and UTF-16 or UTF-32 through iconv, which does all decoding and
 * validation. The public functions pick the byte order from a leading mark, strip it and pass the
 * rest to one helper, which grows its output buffer until iconv has consumed all the input; any
 * failure gives nothing.
 */
#include "TextConversion.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace fw {

using namespace std::string_view_literals;

namespace {

// iconv does the decoding; it rejects surrogates and out-of-range code
// points, which a hand-written decoder would have to remember to.
std::optional<std::string> convert(std::string_view in, char const* from, char const* to)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // Twice the input covers UTF-8 to UTF-16, where one ASCII byte becomes two; when it runs out,
    // E2BIG doubles the buffer.
    std::string out(in.size() * 2 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    size_t used = 0;
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // used is taken from outLeft after every call, so output written before an E2BIG stays
        // counted once the buffer grows.
        used = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false; // EILSEQ or EINVAL: invalid or cut-off input
        break;
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(used);
    return out;
}

}

std::optional<std::string> Utf16ToUtf8(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE"sv))
        return convert(bytes.substr(2), "UTF-16LE", "UTF-8");
    if (bytes.starts_with("\xFE\xFF"sv))
        return convert(bytes.substr(2), "UTF-16BE", "UTF-8");
    return convert(bytes, "UTF-16LE", "UTF-8");
}

std::optional<std::string> Utf32ToUtf8(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE\0\0"sv))
        return convert(bytes.substr(4), "UTF-32LE", "UTF-8");
    if (bytes.starts_with("\0\0\xFE\xFF"sv))
        return convert(bytes.substr(4), "UTF-32BE", "UTF-8");
    return convert(bytes, "UTF-32LE", "UTF-8");
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8)
{
    auto bytes = convert(utf8, "UTF-8", "UTF-16LE");
    if (!bytes)
        return std::nullopt;
    // Units are kept in the machine's order, which is little-endian here.
    static_assert(std::endian::native == std::endian::little);
    // The UTF-16LE output is made of two-byte units, so the size divides evenly: "é" (two UTF-8
    // bytes) gives two bytes, one unit.
    std::u16string units(bytes->size() / 2, u'\0');
    std::memcpy(units.data(), bytes->data(), units.size() * 2);
    return units;
}

}
