/*
 * Implements the framework's text and number functions on String views. Text is treated as UTF-8
 * bytes, and characters are counted by skipping continuation bytes, unless the string is marked as
 * raw bytes. Message boxes and beeps go through one process-wide AlertHooks value set by whoever
 * presents the run; without a hook they do nothing.
 */
#include "TextFunctions.h"


#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

namespace fw {

double rnd()
{
    // Seeded once, on the first call, from random_device.
    static std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

double RuntimeRound(double v) { return std::round(v); }

double StringVal(String const& s)
{
    std::string_view t = s.view();
    size_t i = 0;
    auto digit = [&](size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
        ++i;
    size_t const start = i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    size_t digits = 0;
    while (digit(i)) { ++i; ++digits; }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (digit(i)) { ++i; ++digits; }
    }
    // A sign or a point alone is no number: "-." gives 0.
    if (digits == 0)
        return 0.0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t k = i + 1;
        if (k < t.size() && (t[k] == '+' || t[k] == '-'))
            ++k;
        // The exponent is taken only with a digit after it, so "2e" or "2e+" reads as 2.
        if (digit(k)) {
            i = k;
            while (digit(i))
                ++i;
        }
    }
    // strtod gets only the scanned part, so it cannot read "inf", hex or trailing text by itself;
    // " -1.5e3x" passes "-1.5e3" and gives -1500.
    std::string number(t.substr(start, i - start));
    return std::strtod(number.c_str(), nullptr);
}

String StringStrInt32(int32_t v) { return String(std::to_string(v)); }

double RuntimeCvtSInt32ToReal64(int32_t v) { return static_cast<double>(v); }

int32_t RuntimeCvtReal64ToSInt32(double v)
{
    if (std::isnan(v))
        return 0;
    // 2147483647 is exact in a double, so anything at or above it saturates; inside the range the
    // cast truncates toward zero.
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t StringCountFields(String const& s, String const& separator)
{
    std::string_view t = s.view(), sep = separator.view();
    if (t.empty())
        return 0;
    if (sep.empty())
        return 1;
    int32_t n = 1;
    // Each match adds one field, and the search goes on after the whole match, so overlaps do not
    // count: "aaa" with "aa" gives 2.
    for (size_t pos = t.find(sep); pos != std::string_view::npos; pos = t.find(sep, pos + sep.size()))
        ++n;
    return n;
}

String StringNthField(String const& s, String const& separator, int32_t index)
{
    std::string_view t = s.view(), sep = separator.view();
    if (index < 1 || t.empty())
        return String();
    if (sep.empty())
        return index == 1 ? s : String();
    size_t begin = 0;
    // Steps over index - 1 separators; too few gives the empty String. For "a,b,c" and field 3,
    // begin moves to 2 and then 4, and no separator follows, so the rest "c" is returned.
    for (int32_t i = 1; i < index; ++i) {
        size_t pos = t.find(sep, begin);
        if (pos == std::string_view::npos)
            return String();
        begin = pos + sep.size();
    }
    size_t end = t.find(sep, begin);
    return String(t.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin),
                  s.encoding());
}

namespace {
// UTF-8 continuation bytes are 10xxxxxx; every other byte starts a character.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}

int32_t StringLen(String const& s)
{
    // Bytes without an encoding have no characters to count, and the walk
    // asks for the length of every 100000-byte chunk it copies.
    if (s.encoding() == kEncodingBytes)
        return s.length();
    int32_t n = 0;
    for (char c : s.view())
        if (!continuation(c))
            ++n;
    return n;
}

String StringDBCSRight(String const& s, int32_t count)
{
    std::string_view t = s.view();
    if (count <= 0)
        return String();
    size_t pos = t.size();
    // Walks back from the end, counting a character at each lead byte. With "aé" and count 1, pos
    // stops at the lead byte of é, so both of its bytes are kept; a count past the length keeps
    // the whole text.
    while (pos > 0 && count > 0) {
        --pos;
        if (!continuation(t[pos]))
            --count;
    }
    return String(t.substr(pos), s.encoding());
}

int32_t RuntimeStringCompare(String const& a, String const& b)
{
    int c = a.view().compare(b.view());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

String RuntimeAddString(String const& a, String const& b) { return a + b; }

int32_t BitwiseOr(int32_t a, int32_t b) { return a | b; }

namespace {

AlertHooks& alertHooks()
{
    static AlertHooks hooks;
    return hooks;
}

}

void SetAlertHooks(AlertHooks hooks) { alertHooks() = std::move(hooks); }

void RuntimeMsgBox(String const& text)
{
    if (alertHooks().messageBox)
        alertHooks().messageBox(text.view());
}

void RuntimeBeep()
{
    if (alertHooks().beep)
        alertHooks().beep();
}

}
