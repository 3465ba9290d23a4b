#pragma once

#include <optional>
#include <string>

namespace fw {

// A window drawn as one line of a terminal: its title and labels, its
// progress as a bar and a percentage, and a note such as the countdown to a
// retry. Fit() lays it out in a given number of columns, so the line never
// wraps; what gives way first is what says least: the bar shrinks, then the
// text is shortened with "…", then the bar goes, then the text, and only
// then is the note shortened.
struct StatusLine {
    std::string text;
    // The bar's share from 0 to 1; none: the window has no bar.
    std::optional<double> fraction;
    std::string note;

    std::string fit(int columns) const;
};

// Columns that `text` (UTF-8) takes on a terminal.
int TerminalColumns(std::string const& text);

// `text` cut to at most `columns` columns, ending in "…" when cut.
std::string Ellipsized(std::string const& text, int columns);

}
