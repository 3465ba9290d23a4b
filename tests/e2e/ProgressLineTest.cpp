// The progress line on terminals of different widths: it must never run
// past the terminal's right edge, or every redraw leaves a cut-off row
// behind. The download here fails again and again, so the line also carries
// the countdown to the next attempt, its longest form.

#include "Harness.h"
#include "Terminal.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace e2e;
using std::chrono::seconds;

namespace {

// The rows a terminal shows as it plays `bytes`: "\r" and "\n" start a row
// again, escape sequences take no room, every character one column.
std::vector<std::string> Rows(std::string_view bytes)
{
    std::vector<std::string> rows(1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        char const c = bytes[i];
        if (c == '\r' || c == '\n') {
            if (!rows.back().empty())
                rows.emplace_back();
        } else if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            for (i += 2; i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7e); ++i) {
            }
        } else {
            rows.back() += c;
        }
    }
    return rows;
}

int Columns(std::string const& row)
{
    return int(std::count_if(row.begin(), row.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

std::string Widest(std::vector<std::string> const& rows)
{
    std::string widest;
    for (auto const& row : rows)
        if (Columns(row) > Columns(widest))
            widest = row;
    return widest;
}

bool Shows(std::string const& shown, char const* text) { return shown.find(text) != std::string::npos; }

struct Width {
    char const* name;
    unsigned short columns;      // 0: the terminal cannot tell
    unsigned short resizedTo;    // 0: not resized
    int expected;                // the width the line must keep to
};

class ProgressLine : public testing::TestWithParam<Width> {
protected:
    void SetUp() override
    {
        home_.writeSettings(1, false);
        home_.installGame(true, "Tarnholt - Vexmor.app");
        WriteFile(content_ / "version.txt", "2");
        WriteFile(home_.root() / "policy", "com.example.TarnholtVexmor.update allow\n");
        MakeZip(content_ / "tarnholt_mac.zip", {{"data.bin", Noise(300000)}});
        std::vector<std::string> const drops{"--drop-times", "1000000", "--drop-after", "2000", "--chunk", "1000"};
        primary_ = std::make_unique<ContentServer>(kPrimaryPort, content_, drops);
        secondary_ = std::make_unique<ContentServer>(kSecondaryPort, content_, drops);
    }

    Home home_;
    Home contentHome_;
    fs::path content_ = contentHome_.root() / "content";
    std::unique_ptr<ContentServer> primary_, secondary_;
};

TEST_P(ProgressLine, NeverRunsPastTheTerminalsWidth)
{
    Width const& w = GetParam();
    LauncherOnTerminal launcher(Variant::MacOS, home_, {{"AUTHORIZATION_POLICY", (home_.root() / "policy").string()}},
                                w.columns);
    size_t resizedAt = 0;
    if (w.resizedTo) {
        ASSERT_TRUE(launcher.readUntil([](auto const& s) { return Shows(s, "trying again in"); }, seconds(8)))
            << launcher.shown();
        resizedAt = launcher.shown().size();
        launcher.resize(w.resizedTo);
    }
    // Two countdowns, one of them to 2 s: the pauses have grown past the
    // first short ones.
    bool const counted = launcher.readUntil(
        [&](auto const& s) {
            std::string const since = s.substr(resizedAt);
            return Shows(since, "trying again in 2 s") && Shows(since, "trying again in 1 s");
        },
        seconds(10));
    EXPECT_EQ(0, launcher.close());
    std::string const& shown = launcher.shown();
    ASSERT_TRUE(counted) << shown;

    std::vector<std::string> before = Rows(std::string_view(shown).substr(0, resizedAt));
    std::vector<std::string> after = Rows(std::string_view(shown).substr(resizedAt));
    if (w.resizedTo) {
        // Rows drawn before the launcher heard of the resize may still
        // arrive; from its first redraw on, every row fits.
        EXPECT_LE(Columns(Widest(before)), w.columns) << Widest(before);
        auto const first = std::find_if(after.begin(), after.end(),
                                        [&](auto const& row) { return !row.empty() && Columns(row) <= w.expected; });
        ASSERT_NE(first, after.end()) << "not redrawn for " << w.expected << " columns:\n" << shown;
        after.erase(after.begin(), first);
    }
    std::string const widest = Widest(after);
    EXPECT_LE(Columns(widest), w.expected) << widest;
    // The countdown stays whole, and the title shows as far as it fits.
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](auto const& row) {
        return Shows(row, "Interrupted, trying again in 1 s");
    })) << shown;
    EXPECT_TRUE(Shows(shown, w.expected >= 80 ? "Updating Tarnholt: Vexmor  Download Update  [" : "Updating Tarnholt"))
        << shown;
}

INSTANTIATE_TEST_SUITE_P(Terminals, ProgressLine, testing::Values(
    Width{"Columns80", 80, 0, 80},
    Width{"Columns40", 40, 0, 40},
    Width{"WidthUnknownTakenAs80", 0, 0, 80},
    Width{"ResizedFrom80To40", 80, 40, 40}),
    [](auto const& info) { return std::string(info.param.name); });

}
