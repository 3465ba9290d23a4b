// One of the two content servers down: every run reaches the other, and
// takes the update from it. The run chooses its server at random, so each
// case runs the launcher until the server that is down has been chosen at
// least once (as a run that finds it down shows), every run checked.

#include "Harness.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

enum class Down {
    Refused, // nothing listens
    Closed,  // the connection is closed without an answer
    Busy,    // every answer is 503 Service Unavailable
};

struct DownCase {
    char const* name;
    int port; // of the server that is down
    Down down;
};

class ServerDown : public testing::TestWithParam<std::tuple<Variant, DownCase>> {};

TEST_P(ServerDown, EveryRunReachesTheOther)
{
    auto const& [variant, c] = GetParam();
    if (c.down == Down::Refused && !OwnNetwork())
        GTEST_SKIP() << "no network of our own: the refused connections could not be counted";
    bool const macOS = variant == Variant::MacOS;
    std::string const archiveName = macOS ? "tarnholt_mac.zip" : "tarnholt_win.zip";
    Home home, serverHome;
    fs::path const content = serverHome.root() / "content";
    WriteFile(content / "version.txt", "2");
    WriteFile(home.root() / "policy", "com.example.TarnholtVexmor.update allow\n");
    MakeZip(content / archiveName, NewGame(variant, home.started()));
    int const upPort = c.port == kPrimaryPort ? kSecondaryPort : kPrimaryPort;
    ContentServer up(upPort, content);
    fs::create_directories(serverHome.root() / "no-answers");
    std::unique_ptr<ContentServer> down;
    if (c.down == Down::Closed)
        down = std::make_unique<ContentServer>(c.port, ContentServer::RawAnswers{serverHome.root() / "no-answers"});
    if (c.down == Down::Busy)
        down = std::make_unique<ContentServer>(c.port, content, std::vector<std::string>{"--status", "503"});

    int runs = 0, downChosen = 0;
    while (downChosen == 0 && runs < 40) {
        ++runs;
        SCOPED_TRACE(runs);
        // Version 1 installed before every run: each one updates.
        home.writeSettings(1, !macOS);
        home.installGame(macOS, macOS ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe");
        int const answeredBefore = up.requestCount();
        int const downBefore = down ? down->requestCount() : 0;
        long const openedBefore = ConnectionsOpened();
        RunResult const r = RunLauncher(variant, home, {{"AUTHORIZATION_POLICY", (home.root() / "policy").string()}});
        ASSERT_FALSE(r.timedOut);
        ASSERT_EQ(0, r.exitStatus) << r.err;
        ASSERT_EQ("", r.err);
        ASSERT_EQ(std::string("\x00\x02", 2), ReadFile(home.settingsFile()).substr(0, 2));
        ASSERT_TRUE(WaitForFile(home.started()));
        std::string const started = ReadFile(home.started());
        ASSERT_EQ(started.rfind("new "), started.rfind('\n', started.size() - 2) + 1) << started;
        // The server that is down is asked for the version at most, once.
        int const asked = c.down == Down::Refused
                              ? int(ConnectionsOpened() - openedBefore) - (up.requestCount() - answeredBefore)
                              : down->requestCount() - downBefore;
        ASSERT_LE(asked, 1);
        downChosen += asked;
        // The statement and the archive come from the server that answered.
        if (down) {
            ASSERT_EQ(0, Requests(down->log(), archiveName + ".sig"));
            ASSERT_EQ(0, Requests(down->log(), archiveName));
        }
    }
    EXPECT_EQ(1, downChosen) << "in " << runs << " runs the server that is down was never chosen";
    EXPECT_EQ(runs, Requests(up.log(), archiveName + ".sig"));
    EXPECT_EQ(runs, Requests(up.log(), archiveName));
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerDown,
    testing::Combine(testing::Values(Variant::MacOS, Variant::Other),
                     testing::Values(DownCase{"PrimaryRefuses", kPrimaryPort, Down::Refused},
                                     DownCase{"SecondaryRefuses", kSecondaryPort, Down::Refused},
                                     DownCase{"PrimaryClosesUnanswered", kPrimaryPort, Down::Closed},
                                     DownCase{"SecondaryClosesUnanswered", kSecondaryPort, Down::Closed},
                                     DownCase{"PrimaryBusy", kPrimaryPort, Down::Busy},
                                     DownCase{"SecondaryBusy", kSecondaryPort, Down::Busy})),
    [](auto const& info) {
        return std::string(VariantName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

}
