// The version check from the outside: the launcher process, a content
// server on loopback, and the settings and game folders in a fresh home.

#include "Harness.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

// Expected standard error when the check gets no usable answer; the leading \a is the terminal
// bell, which makes the run beep before the message.
std::string const kNoConnection = "\aInternet connection required!\n";

// Each test runs once per Variant. It gets a fresh home for the launcher and a second home whose
// content folder the servers read, so the served files never sit inside the launcher's home.
class VersionCheck : public testing::TestWithParam<Variant> {
protected:
    bool macOS() const { return GetParam() == Variant::MacOS; }
    // This is the bundle the launcher is expected to start when the recorded version equals the
    // served one.
    std::string gameName() const { return macOS() ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe"; }

    // Both servers serve the same folder: the launcher picks one at random.
    void serve(std::vector<std::string> options = {})
    {
        // The same options go to both servers, such as a forced status, so whichever one the
        // launcher picks answers alike.
        primary_ = std::make_unique<ContentServer>(kPrimaryPort, content_, options);
        secondary_ = std::make_unique<ContentServer>(kSecondaryPort, content_, options);
    }
    void version(std::string const& body) { WriteFile(content_ / "version.txt", body); }
    // The counts of both servers are summed because which server gets the request is random; a
    // single run must add exactly one.
    int requests() const { return primary_->requestCount() + secondary_->requestCount(); }
    std::string log() const { return primary_->log() + secondary_->log(); }

    // The right is refused silently, so the update path ends the run.
    std::map<std::string, std::string> refuseRight()
    {
        // The returned map is passed to RunLauncher as extra environment, pointing the
        // authorization check at this policy file.
        WriteFile(home_.root() / "policy", "com.example.TarnholtVexmor.update cancel\n");
        return {{"AUTHORIZATION_POLICY", (home_.root() / "policy").string()}};
    }

    Home home_;
    Home contentHome_;
    // This only works because contentHome_ is declared before content_, so its root exists when
    // this initializer runs.
    fs::path content_ = contentHome_.root() / "content";
    std::unique_ptr<ContentServer> primary_, secondary_;
};

TEST_P(VersionCheck, CurrentVersionStartsTheInstalledGameAndStops)
{
    // The body is tried with and without a trailing newline; both must read as version 12,
    // matching the recorded 12.
    for (std::string body : {"12", "12\n"}) {
        SCOPED_TRACE(body);
        // The marker left by the previous pass is removed so that WaitForFile proves this pass
        // started the game.
        fs::remove(home_.started());
        home_.writeSettings(12, false);
        home_.installGame(macOS(), gameName());
        version(body);
        serve();
        RunResult r = RunLauncher(GetParam(), home_);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(0, r.exitStatus);
        EXPECT_EQ("", r.err);
        EXPECT_TRUE(WaitForFile(home_.started()));
        // One request per run, to one server, as HTTP/1.0 with our headers.
        EXPECT_EQ(1, requests());
        std::string l = log();
        EXPECT_NE(std::string::npos, l.find("GET /tarnvex/version.txt HTTP/1.0")) << l;
        EXPECT_NE(std::string::npos, l.find("Accept: */*")) << l;
        EXPECT_NE(std::string::npos, l.find("Accept-Language: en")) << l;
        EXPECT_NE(std::string::npos, l.find("Host: 127.0.0.1:1808")) << l;
        // Dropping the servers ends the pass with free ports; the next serve() then starts from a
        // zero request count and an empty log.
        primary_.reset();
        secondary_.reset();
    }
}

TEST_P(VersionCheck, TheBundleWithTheBlankIsTheFallback)
{
    home_.writeSettings(5, false);
    // Same bundle name but with a blank before the extension.
    std::string withBlank = macOS() ? "Tarnholt - Vexmor .app" : "Tarnholt Vexmor .exe";
    home_.installGame(macOS(), withBlank);
    version("5");
    serve();
    RunResult r = RunLauncher(GetParam(), home_);
    EXPECT_EQ(0, r.exitStatus);
    ASSERT_TRUE(WaitForFile(home_.started()));
    // The last four characters are cut off, leaving the stem that ends in the blank, so the marker
    // must name the blank bundle.
    EXPECT_NE(std::string::npos, ReadFile(home_.started()).find(withBlank.substr(0, withBlank.size() - 4)));
}

struct NoAnswer {
    char const* name;
    bool serve;
    bool versionFile;
    std::string body;
    std::vector<std::string> options;
};

class NoAnswerTest : public testing::TestWithParam<std::tuple<Variant, NoAnswer>> {};

TEST_P(NoAnswerTest, BeepsShowsTheMessageAndStops)
{
    auto [variant, c] = GetParam();
    Home home, contentHome;
    fs::path content = contentHome.root() / "content";
    // The folder exists even when no version file is written, so a serving case answers not found
    // rather than failing to start.
    fs::create_directories(content);
    if (c.versionFile)
        WriteFile(content / "version.txt", c.body);
    home.writeSettings(12, false);
    home.installGame(variant == Variant::MacOS,
                     variant == Variant::MacOS ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe");
    std::unique_ptr<ContentServer> a, b;
    if (c.serve) {
        a = std::make_unique<ContentServer>(kPrimaryPort, content, c.options);
        b = std::make_unique<ContentServer>(kSecondaryPort, content, c.options);
    }
    RunResult r = RunLauncher(variant, home);
    EXPECT_FALSE(r.timedOut);
    // Even a failed check ends with status 0; only the message on standard error and the missing
    // start marker tell it apart.
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_EQ(kNoConnection, r.err);
    EXPECT_FALSE(fs::exists(home.started()));
}

// Every variant is crossed with every case, and the name generator joins the variant name and the
// case name with an underscore so that each pairing has its own test name.
INSTANTIATE_TEST_SUITE_P(Cases, NoAnswerTest,
    testing::Combine(testing::Values(Variant::MacOS, Variant::Other),
                     testing::Values(NoAnswer{"EmptyBody", true, true, "", {}},
                                     NoAnswer{"NotFound", true, false, "", {}},
                                     NoAnswer{"ServerError", true, true, "12", {"--status", "500"}},
                                     NoAnswer{"ConnectionRefused", false, false, "", {}})),
    [](auto const& info) {
        return std::string(VariantName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

TEST_P(VersionCheck, FirstRunCreatesTheSettingsFolderButNoGameFolder)
{
    version("3");
    serve();
    // No settings are written first, which makes this a first run; refusing the right stops the
    // update path before anything is installed.
    RunResult r = RunLauncher(GetParam(), home_, refuseRight());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_TRUE(fs::is_directory(home_.settingsFile().parent_path()));
    EXPECT_FALSE(fs::exists(home_.gameFolder()));
    // Nothing is recorded when the right is refused: the other target
    // records its admin flag only once the right is granted.
    EXPECT_TRUE(fs::is_empty(home_.settingsFile().parent_path()));
}

TEST_P(VersionCheck, BothContentServersGetChosen)
{
    home_.writeSettings(1, false);
    home_.installGame(macOS(), gameName());
    version("1");
    serve();
    int runs = 0;
    // The loop keeps running until both servers have seen a request, capped at 40 runs so the test
    // stays bounded.
    while ((primary_->requestCount() == 0 || secondary_->requestCount() == 0) && runs < 40) {
        RunResult r = RunLauncher(GetParam(), home_);
        ASSERT_EQ(0, r.exitStatus);
        ++runs;
    }
    EXPECT_GT(primary_->requestCount(), 0);
    EXPECT_GT(secondary_->requestCount(), 0);
    // Each run made exactly one request, so the total equals the number of runs.
    EXPECT_EQ(runs, requests());
}

INSTANTIATE_TEST_SUITE_P(Variants, VersionCheck, testing::Values(Variant::MacOS, Variant::Other),
                         [](auto const& info) { return std::string(VariantName(info.param)); });

}
