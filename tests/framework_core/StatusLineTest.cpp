/*
 * These tests cover StatusLine::fit, which lays out a title, an optional progress fraction and a
 * note on one terminal line for a given width, and the helpers TerminalColumns and Ellipsized that
 * it uses. As columns run out, parts give way in order: the bar narrows, the title is ellipsized,
 * then the title and bar go and only the percentage stays, then the percentage goes, and the note
 * is shortened last. The line always keeps the last column free.
 */
#include "StatusLine.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fw;

namespace {

StatusLine const kDownloading{"Updating Tarnholt: Vexmor  Download Update", 0.42, ""};
StatusLine const kLaunching{"Updating Tarnholt: Vexmor  Launching New Version", 1.0, ""};
StatusLine const kRetrying{"Updating Tarnholt: Vexmor  Download Update", 0.42, "Interrupted, trying again in 10 s"};
StatusLine const kNoBar{"Updating Tarnholt: Vexmor  Download Update", std::nullopt, "Interrupted, trying again in 10 s"};

struct FitCase {
    char const* name;
    StatusLine line;
    int columns;
    char const* expected;
};

class StatusLineFit : public testing::TestWithParam<FitCase> {};

TEST_P(StatusLineFit, GivesWayInOrder)
{
    FitCase const& c = GetParam();
    EXPECT_EQ(c.expected, c.line.fit(c.columns));
}

// At 80 columns the title of 42 columns, a two-column gap, the brackets around 28 cells and the
// five-column "  42%" add up to 79; 42% of 28 cells rounds to 12 marks. At 120 columns the bar
// holds 30 cells, and 12.6 rounds to 13.
INSTANTIATE_TEST_SUITE_P(Lines, StatusLineFit, testing::Values(
    FitCase{"WideTerminal", kDownloading, 120,
            "Updating Tarnholt: Vexmor  Download Update  [#############                 ]  42%"},
    FitCase{"Downloading80", kDownloading, 80,
            "Updating Tarnholt: Vexmor  Download Update  [############                ]  42%"},
    FitCase{"Launching80", kLaunching, 80,
            "Updating Tarnholt: Vexmor  Launching New Version  [######################] 100%"},
    FitCase{"Retrying80", kRetrying, 80,
            "Updating Tarnholt: Vexmo\u2026  [####      ]  42%  Interrupted, trying again in 10 s"},
    FitCase{"Downloading40", kDownloading, 40, "Updating Tarnholt:\u2026  [####      ]  42%"},
    FitCase{"Launching40", kLaunching, 40, "Updating Tarnholt:\u2026  [##########] 100%"},
    FitCase{"Retrying40", kRetrying, 40, " 42%  Interrupted, trying again in 10 s"},
    FitCase{"NoBarRetrying40", kNoBar, 40, "Interrupted, trying again in 10 s"},
    FitCase{"Retrying20", kRetrying, 20, " 42%  Interrupted,\u2026"}),
    [](auto const& info) { return std::string(info.param.name); });

// Whatever the width, the line leaves the last column free; and what says
// most stays whole for as long as there is any room for it.
TEST(StatusLine, NeverReachesTheLastColumn)
{
    for (StatusLine const& line : {kDownloading, kLaunching, kRetrying, kNoBar}) {
        for (int columns = 1; columns <= 140; ++columns) {
            std::string const shown = line.fit(columns);
            SCOPED_TRACE("at " + std::to_string(columns) + " columns: \"" + shown + "\"");
            // With one column there is none to spare, so up to one column is allowed there.
            EXPECT_LE(TerminalColumns(shown), std::max(1, columns - 1));
            if (columns > 40) {
                // Above 40 columns the note must appear whole.
                EXPECT_NE(shown.find(line.note), std::string::npos);
            }
            if (line.fraction && columns > 5) {
                // The percentage is kept above 5 columns, padded to four columns as " 42%" or
                // "100%".
                EXPECT_NE(shown.find(line.fraction == 1.0 ? "100%" : "42%"), std::string::npos);
            }
        }
    }
}

TEST(StatusLine, CountsColumnsNotBytes)
{
    struct Case {
        char const* text;
        int columns;
    } const cases[] = {{"", 0}, {"abc", 3}, {"Gr\u00f6\u00dfe", 5}, {"\u2026", 1}, {"\u6e38\u620f", 4}, {"a\xff", 2}};
    for (Case const& c : cases)
        EXPECT_EQ(c.columns, TerminalColumns(c.text)) << c.text;
}

TEST(StatusLine, EllipsizesWithoutSplittingACharacter)
{
    struct Case {
        char const* text;
        int columns;
        char const* expected;
    } const cases[] = {
        {"Download Update", 15, "Download Update"},
        {"Download Update", 14, "Download Upda\u2026"},
        // No blank before the ellipsis.
        {"Download Update", 10, "Download\u2026"},
        {"Gr\u00f6\u00dfe Datei", 4, "Gr\u00f6\u2026"},
        // A wide character that does not fit whole is left out.
        {"\u6e38\u620f\u66f4\u65b0", 4, "\u6e38\u2026"},
        {"abc", 1, "\u2026"},
        {"abc", 0, ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.expected, Ellipsized(c.text, c.columns)) << c.text << " in " << c.columns;
}

}
