/*
 * Reads the parts of an HTTP answer's head that decide the next step. ClassifyStatus maps a
 * status, and for a range request the parsed Content-Range and Content-Length, to an AnswerKind.
 * RedirectTarget resolves a Location against the asked-for URL using SchemeOf and Normalised,
 * which hands the path to WithoutDotSegments. The functions keep no state and work on views of the
 * values they are given.
 */
#include "HTTPAnswer.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace fw {

namespace {

constexpr size_t kLongestReason = 80;

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s)
{
    size_t const first = s.find_first_not_of(" \t");
    if (first == s.npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first, so strncasecmp reads no further than either view and needs no
    // ending null.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The scheme of a URL reference ("http" of "http://..."), or empty when it
// is relative.
std::string_view SchemeOf(std::string_view ref)
{
    // The scheme is a first letter followed by letters, digits, plus, minus and dots, up to a
    // colon; "/a:b", "a/b:c" and a reference without a colon give nothing.
    if (ref.empty() || !IsAlpha(ref.front()))
        return {};
    for (size_t i = 1; i < ref.size(); ++i) {
        char const c = ref[i];
        if (c == ':')
            return ref.substr(0, i);
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return {};
}

// A path with its "." and ".." segments worked out; it starts with "/".
std::string WithoutDotSegments(std::string_view path)
{
    std::vector<std::string_view> kept;
    // Drops the leading slash, then walks the segments: "/a/b/../c" keeps a and b, drops b for
    // "..", and keeps c, giving "/a/c".
    path.remove_prefix(1);
    while (true) {
        size_t const slash = path.find('/');
        std::string_view const segment = path.substr(0, slash);
        bool const last = slash == path.npos;
        if (segment == "..") {
            if (!kept.empty())
                kept.pop_back();
            // A final ".." or "." still names a directory, so an empty segment makes a trailing
            // slash: "/a/.." gives "/" and "/a/." gives "/a/".
            if (last)
                kept.push_back({});
        } else if (segment == ".") {
            if (last)
                kept.push_back({});
        } else {
            kept.push_back(segment);
        }
        if (last)
            break;
        path.remove_prefix(slash + 1);
    }
    std::string out;
    for (std::string_view s : kept)
        out.append("/").append(s);
    return out.empty() ? "/" : out;
}

// A path with the query and fragment behind it: the dot segments go from
// the path alone.
std::string Normalised(std::string_view pathAndMore)
{
    // The query or fragment, from the first ? or #, is appended unchanged.
    size_t const end = pathAndMore.find_first_of("?#");
    return WithoutDotSegments(pathAndMore.substr(0, end)) +
           std::string(end == pathAndMore.npos ? std::string_view() : pathAndMore.substr(end));
}

}

std::optional<ContentRange> ParseContentRange(std::string_view value)
{
    value = TrimBlanks(value);
    constexpr std::string_view unit = "bytes";
    if (value.size() <= unit.size() || !SameIgnoringCase(value.substr(0, unit.size()), unit) ||
        value[unit.size()] != ' ')
        return std::nullopt;
    value = TrimBlanks(value.substr(unit.size()));
    // Three decimal numbers, each at most 19 digits so that it fits: up to
    // `end`, or to the end of the value when that is 0.
    auto number = [&value](char end) -> std::optional<uint64_t> {
        // With `end` zero the number runs to the end of the value, so trailing text fails; at most
        // 19 digits keep n within 64 bits.
        size_t const stop = end ? value.find(end) : value.size();
        std::string_view const digits = value.substr(0, stop);
        if (stop == value.npos || digits.empty() || digits.size() > 19 ||
            !std::all_of(digits.begin(), digits.end(), IsDigit))
            return std::nullopt;
        uint64_t n = 0;
        for (char c : digits)
            n = n * 10 + static_cast<unsigned>(c - '0');
        value.remove_prefix(end ? stop + 1 : stop);
        return n;
    };
    auto const first = number('-');
    auto const last = first ? number('/') : std::nullopt;
    auto const complete = last ? number('\0') : std::nullopt;
    if (!complete || *first > *last || *last >= *complete)
        return std::nullopt;
    return ContentRange{*first, *last, *complete};
}

AnswerKind ClassifyStatus(unsigned status, std::optional<RangeAsked> asked, std::string_view contentRange,
                          std::optional<uint64_t> contentLength)
{
    if (status >= 100 && status <= 199)
        return AnswerKind::Interim;
    switch (status) {
    case 200:
        return AnswerKind::Body;
    case 206:
        if (!asked)
            return AnswerKind::Refused;
        // Asked from 100 of 200 bytes, only "bytes 100-199/200" with a Content-Length of 100, or
        // with none, counts as the rest.
        if (auto const range = ParseContentRange(contentRange);
            range && range->first == asked->from && range->complete == asked->total &&
            range->last == asked->total - 1 && (!contentLength || *contentLength == asked->total - asked->from))
            return AnswerKind::Rest;
        return AnswerKind::RangeUnfit;
    case 416:
        return asked ? AnswerKind::RangeUnfit : AnswerKind::Refused;
    case 301: case 302: case 303: case 307: case 308:
        return AnswerKind::Redirect;
    case 408: case 429:
        return AnswerKind::TryLater;
    default:
        return status >= 500 && status <= 599 ? AnswerKind::TryLater : AnswerKind::Refused;
    }
}

std::string StatusText(unsigned status, std::string_view reason)
{
    char code[16];
    // The code modulo 1000, zero-padded: 404 gives "404", 7 gives "007" and 1200 gives "200".
    std::snprintf(code, sizeof code, "%03u", status % 1000);
    std::string text = code;
    reason = TrimBlanks(reason);
    if (reason.empty())
        return text;
    text += ' ';
    for (char c : reason.substr(0, kLongestReason))
        text += c >= 0x20 && c < 0x7F ? c : '?';
    if (reason.size() > kLongestReason)
        text += "...";
    return text;
}

std::optional<std::string> RedirectTarget(std::string_view from, std::string_view location)
{
    if (location.empty())
        return std::nullopt;
    if (std::string_view const scheme = SchemeOf(location); !scheme.empty()) {
        if (!SameIgnoringCase(scheme, "http"))
            return std::nullopt;
        return std::string(location);
    }
    if (location.starts_with("//"))
        return "http:" + std::string(location);

    // The URL asked for: "http://authority" and what follows it.
    size_t const afterScheme = from.find("//");
    if (afterScheme == from.npos)
        return std::nullopt;
    size_t const pathStart = from.find_first_of("/?#", afterScheme + 2);
    std::string_view const origin = from.substr(0, pathStart);
    std::string_view rest = pathStart == from.npos ? std::string_view() : from.substr(pathStart);
    rest = rest.substr(0, rest.find('#'));
    std::string_view const path = rest.substr(0, rest.find('?'));
    std::string const basePath = path.empty() ? "/" : std::string(path);

    std::string const o(origin);
    if (location.front() == '/')
        return o + Normalised(location);
    if (location.front() == '?')
        return o + basePath + std::string(location);
    // A fragment-only Location gives the asked-for URL with its query and without any fragment.
    if (location.front() == '#')
        return o + std::string(rest);
    // A relative path replaces the base's last segment: against "/d/p", "x?y" gives "/d/x?y" and
    // "../x" gives "/x".
    return o + Normalised(basePath.substr(0, basePath.rfind('/') + 1) + std::string(location));
}

std::optional<uint32_t> RetryAfterSeconds(std::string_view value)
{
    value = TrimBlanks(value);
    // Digits only, so "-1", "1.5" or an HTTP date give nothing.
    if (value.empty() || !std::all_of(value.begin(), value.end(), IsDigit))
        return std::nullopt;
    uint64_t seconds = 0;
    for (char c : value) {
        seconds = seconds * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so no length of input overflows: "5000000000" gives
        // UINT32_MAX.
        if (seconds > UINT32_MAX)
            return UINT32_MAX;
    }
    return static_cast<uint32_t>(seconds);
}

TransferCoding TransferCodings(std::vector<std::string_view> const& fields)
{
    if (fields.empty())
        return TransferCoding::None;
    std::vector<std::string_view> codings;
    for (std::string_view field : fields) {
        while (true) {
            size_t const comma = field.find(',');
            // Empty list elements are allowed, and mean nothing.
            if (std::string_view const coding = TrimBlanks(field.substr(0, comma)); !coding.empty())
                codings.push_back(coding);
            if (comma == field.npos)
                break;
            field.remove_prefix(comma + 1);
        }
    }
    // Only a single chunked coding qualifies: "gzip, chunked" and "chunked, chunked" are Other, as
    // is a field of only commas and blanks.
    if (codings.size() == 1 && SameIgnoringCase(codings.front(), "chunked"))
        return TransferCoding::Chunked;
    return TransferCoding::Other;
}

}
