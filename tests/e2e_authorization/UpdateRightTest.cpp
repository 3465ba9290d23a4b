// The update-right request seen from the outside: a launcher process whose
// recorded version differs from the server's asks for its right, and the
// Security stand-in answers from a policy file.

#include "Harness.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string_view>

using namespace e2e;

namespace {

char const kUpdateRight[] = "com.example.TarnholtVexmor.update";

// Table cases show as their name in test listings.
template<class Case>
    requires requires(Case const& c) { c.name; }
void PrintTo(Case const& c, std::ostream* os)
{
    *os << c.name;
}

// Standard error without the host's notes on plug-in parts this build
// lacks: they say nothing about the request.
std::string Shown(std::string const& err)
{
    std::string out;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        std::string_view line(err.data() + start, end - start);
        if (!(line.starts_with("plug-in ") && line.find(" not loaded: ") != std::string_view::npos))
            out += line;
        start = end;
    }
    return out;
}

// Version 1 is installed and recorded; both servers announce version 2.
class UpdateRight : public testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(content_ / "version.txt", "2");
        primary_ = std::make_unique<ContentServer>(kPrimaryPort, content_);
        secondary_ = std::make_unique<ContentServer>(kSecondaryPort, content_);
    }

    void install(Variant v, bool admin)
    {
        bool const macOS = v == Variant::MacOS;
        home_.writeSettings(1, admin);
        home_.installGame(macOS, macOS ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe");
        // The archive of version 2, so a granted update can run to its end.
        MakeZip(content_ / (macOS ? "tarnholt_mac.zip" : "tarnholt_win.zip"),
                {{macOS ? "Tarnholt - Vexmor.app/Contents/MacOS/Tarnholt - Vexmor" : "Tarnholt Vexmor.exe",
                  GameScript("v2", home_.started()), 0755}});
    }

    RunResult run(Variant v, std::string const& rule, std::map<std::string, std::string> env = {})
    {
        fs::path const policy = home_.root() / "policy";
        WriteFile(policy, std::string(kUpdateRight) + " " + rule + "\n");
        env["AUTHORIZATION_POLICY"] = policy.string();
        // A session of its own, so the request cannot ask on the terminal
        // the tests were started from.
        return RunLauncher(v, home_, env, Session::New);
    }

    std::string log() const { return primary_->log() + secondary_->log(); }
    bool downloaded(char const* archive) const
    {
        return log().find(std::string("GET /tarnvex/") + archive + " HTTP/1.0") != std::string::npos;
    }
    std::string settings() const { return ReadFile(home_.settingsFile()); }

    Home home_;
    Home contentHome_;
    fs::path content_ = contentHome_.root() / "content";
    std::unique_ptr<ContentServer> primary_, secondary_;
};

TEST_F(UpdateRight, AGrantedRightOpensTheUpdateWindow)
{
    install(Variant::MacOS, false);
    RunResult r = run(Variant::MacOS, "allow");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_TRUE(downloaded("tarnholt_mac.zip")) << log();
    EXPECT_EQ("", Shown(r.err));
}

struct RefusedCase {
    char const* name;
    char const* rule;
    std::string err;
};

class RefusedRight : public UpdateRight, public testing::WithParamInterface<std::tuple<Variant, RefusedCase>> {};

// Only the user's cancel stops silently; every other refusal shows its
// status. Either way the run ends without an update, and the other target's
// admin flag, set before it asked, is cleared again.
TEST_P(RefusedRight, StopsWithoutAnUpdate)
{
    auto const& [variant, c] = GetParam();
    install(variant, false);
    RunResult r = run(variant, c.rule);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_EQ(c.err, Shown(r.err));
    EXPECT_TRUE(r.relaunched.empty());
    EXPECT_FALSE(downloaded(variant == Variant::MacOS ? "tarnholt_mac.zip" : "tarnholt_win.zip")) << log();
    EXPECT_EQ(std::string("\x00\x01\x00", 3), settings());
    EXPECT_FALSE(fs::exists(home_.started()));
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedRight, testing::Combine(
    testing::Values(Variant::MacOS, Variant::Other),
    testing::Values(
        RefusedCase{"Cancelled", "cancel", ""},
        RefusedCase{"Denied", "deny", "Error: -60005\n"},
        // Authentication needs a terminal, and the launcher has none.
        RefusedCase{"NoTerminalToAuthenticate", "authenticate", "Error: -60007\n"})),
    [](auto const& info) {
        return std::string(VariantName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

// A desktop launch whose display cannot be opened has no one to ask either:
// the windows fall back to the terminal's lines, and the request is refused
// as without a display.
TEST_F(UpdateRight, AnUnreachableDisplayAndNoTerminalLeaveNoOneToAsk)
{
    install(Variant::MacOS, false);
    // No X server has a socket this far up.
    RunResult r = run(Variant::MacOS, "authenticate", {{"DISPLAY", ":65533"}});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_NE(std::string::npos, r.err.find("Error: -60007\n")) << r.err;
    EXPECT_FALSE(downloaded("tarnholt_mac.zip")) << log();
    EXPECT_EQ(std::string("\x00\x01\x00", 3), settings());
}

// With the flag set the update window opens at once: a request would have
// been refused with a message.
TEST_F(UpdateRight, OtherTargetWithTheAdminFlagUpdatesWithoutARequest)
{
    install(Variant::Other, true);
    RunResult r = run(Variant::Other, "deny");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_TRUE(downloaded("tarnholt_win.zip")) << log();
    EXPECT_EQ(std::string::npos, r.err.find("Error:")) << r.err;
}

}
