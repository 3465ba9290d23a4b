#include "VersionText.h"

namespace tarnholt {

std::optional<int16_t> VersionFromPage(std::string_view body)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    size_t const first = body.find_first_not_of(kBlanks);
    if (first == body.npos)
        return std::nullopt;
    body = body.substr(first, body.find_last_not_of(kBlanks) - first + 1);

    bool const negative = body.front() == '-';
    if (body.front() == '-' || body.front() == '+')
        body.remove_prefix(1);
    if (body.empty())
        return std::nullopt;
    int32_t value = 0;
    for (char c : body) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Past 32768 nothing brings it back into range; stopping here also
        // keeps a page of a million digits from overflowing.
        if (value > 32768)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT16_MAX)
        return std::nullopt;
    return static_cast<int16_t>(value);
}

}
