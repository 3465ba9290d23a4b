#include "StatusLine.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

constexpr int kBarWidth = 30;
constexpr int kShortestBar = 10;
// Shorter than this, a title says nothing; the bar goes before it does.
constexpr int kShortestText = 12;
constexpr char kEllipsis[] = "\u2026";

// Each code point with the columns it takes; bytes that are no UTF-8 count
// as one column each, as a terminal shows a replacement for them.
template <typename Visit>
void forEachCharacter(std::string const& text, Visit visit)
{
    auto const* bytes = reinterpret_cast<utf8proc_uint8_t const*>(text.data());
    size_t at = 0;
    while (at < text.size()) {
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t n = utf8proc_iterate(bytes + at, utf8proc_ssize_t(text.size() - at), &c);
        int width = 1;
        if (n <= 0)
            n = 1;
        else
            width = std::max(0, utf8proc_charwidth(c));
        if (!visit(at, size_t(n), width))
            return;
        at += size_t(n);
    }
}

std::string bar(double fraction, int width)
{
    int const filled = static_cast<int>(std::lround(fraction * width));
    return "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), ' ') + "]";
}

}

int TerminalColumns(std::string const& text)
{
    int columns = 0;
    forEachCharacter(text, [&](size_t, size_t, int width) {
        columns += width;
        return true;
    });
    return columns;
}

std::string Ellipsized(std::string const& text, int columns)
{
    if (TerminalColumns(text) <= columns)
        return text;
    if (columns < 1)
        return std::string();
    // Room for the ellipsis.
    int left = columns - 1;
    size_t end = 0;
    forEachCharacter(text, [&](size_t at, size_t n, int width) {
        if (width > left)
            return false;
        left -= width;
        end = at + n;
        return true;
    });
    std::string cut = text.substr(0, end);
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    return cut + kEllipsis;
}

std::string StatusLine::fit(int columns) const
{
    // The last column stays free: some terminals wrap as soon as it is
    // written, and the next redraw would then start a row too low.
    int const room = std::max(1, columns - 1);

    double const share = std::clamp(fraction.value_or(0.0), 0.0, 1.0);
    std::string percent;
    if (fraction) {
        percent = std::to_string(static_cast<int>(std::lround(share * 100))) + "%";
        // Always four columns, so the line keeps its shape as it fills.
        percent.insert(0, 4 - percent.size(), ' ');
    }
    std::string const tail = note.empty() ? std::string() : "  " + note;

    // The line with the text cut to `textWidth` columns (negative: no
    // text) and a bar of `barWidth` cells (0: none).
    auto const compose = [&](int textWidth, int barWidth) {
        std::string line = textWidth >= 0 ? Ellipsized(text, textWidth) : std::string();
        std::string progress;
        if (fraction)
            progress = (barWidth > 0 ? bar(share, barWidth) + " " : std::string()) + percent;
        if (!line.empty() && !progress.empty())
            line += "  ";
        return line + progress + tail;
    };
    int const textColumns = TerminalColumns(text);
    auto const fits = [&](std::string const& line) { return TerminalColumns(line) <= room; };

    // Everything whole, the bar as wide as there is room for.
    int const barMax = fraction ? kBarWidth : 0;
    int const barMin = fraction ? kShortestBar : 0;
    for (int b = barMax; b >= barMin; --b)
        if (std::string line = compose(textColumns, b); fits(line))
            return line;
    // The shortest bar, and the text cut to what is left; then without a bar.
    for (int b : {barMin, 0}) {
        int const rest = TerminalColumns(compose(-1, b)) + (fraction ? 2 : 0);
        int const textRoom = std::min(textColumns, room - rest);
        if (textRoom >= std::min(textColumns, kShortestText))
            if (std::string line = compose(textRoom, b); fits(line))
                return line;
    }
    // Only the percentage and the note, the note cut as needed.
    std::string line = percent;
    if (!note.empty()) {
        if (!line.empty())
            line += "  ";
        line += Ellipsized(note, room - TerminalColumns(line));
    }
    return Ellipsized(line, room);
}

}
