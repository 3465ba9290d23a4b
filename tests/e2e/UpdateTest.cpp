// The whole update road from the outside: a granted update right, the
// download with restarts, the install (ditto on macOS, the archive walk on
// the other target), the recorded version and the new game started.

#include "Harness.h"

#include <csignal>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace e2e;

namespace {

class Update : public testing::TestWithParam<Variant> {
protected:
    bool macOS() const { return GetParam() == Variant::MacOS; }
    std::string gameName() const { return macOS() ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe"; }
    std::string archiveName() const { return macOS() ? "tarnholt_mac.zip" : "tarnholt_win.zip"; }

    void SetUp() override
    {
        // Installed: version 1. The other target goes straight to the update
        // window when its admin flag is set from an earlier run.
        home_.writeSettings(1, !macOS());
        home_.installGame(macOS(), gameName());
        WriteFile(content_ / "version.txt", "2");
        WriteFile(home_.root() / "policy", "com.example.TarnholtVexmor.update allow\n");
    }

    std::map<std::string, std::string> env() const
    {
        return {{"AUTHORIZATION_POLICY", (home_.root() / "policy").string()}};
    }


    // The new game, as the archive brings it.
    std::vector<ZipEntry> newGame() const { return NewGame(GetParam(), home_.started()); }

    void serve(std::vector<ZipEntry> const& entries, std::vector<std::string> options = {})
    {
        MakeZip(content_ / archiveName(), entries);
        primary_ = std::make_unique<ContentServer>(kPrimaryPort, content_, options);
        secondary_ = std::make_unique<ContentServer>(kSecondaryPort, content_, options);
    }

    int archiveRequests() const
    {
        return Requests(primary_->log() + secondary_->log(), archiveName());
    }

    std::string settings() const { return ReadFile(home_.settingsFile()); }
    static std::string recorded(int16_t v) { return std::string{char(v >> 8), char(v & 0xFF), '\0'}; }

    void expectInstalled(RunResult const& r)
    {
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(0, r.exitStatus) << r.err;
        EXPECT_EQ(recorded(2), settings());
        ASSERT_TRUE(WaitForFile(home_.started()));
        // The game script creates the file before it writes its line.
        for (int i = 0; i < 1000 && ReadFile(home_.started()).find('\n') == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(0u, ReadFile(home_.started()).find("new ")) << ReadFile(home_.started());
        EXPECT_TRUE(fs::exists(home_.gameFolder() / "updatedata.zip"));
    }

    Home home_;
    Home contentHome_;
    fs::path content_ = contentHome_.root() / "content";
    std::unique_ptr<ContentServer> primary_, secondary_;
};

TEST_P(Update, DownloadsInstallsRecordsAndStartsTheNewGame)
{
    serve(newGame());
    RunResult r = RunLauncher(GetParam(), home_, env());
    expectInstalled(r);
    EXPECT_EQ(1, archiveRequests());
    fs::path data = macOS() ? home_.gameFolder() / "Tarnholt - Vexmor.app/Contents/Resources/data.bin"
                            : home_.gameFolder() / "data/levels.bin";
    EXPECT_EQ(300000u, fs::file_size(data));
}

TEST_P(Update, ADroppedConnectionStartsTheDownloadAgain)
{
    serve(newGame(), {"--drop-times", "3", "--drop-after", "2000", "--chunk", "1000"});
    RunResult r = RunLauncher(GetParam(), home_, env());
    expectInstalled(r);
    EXPECT_EQ(4, archiveRequests());
}

TEST_P(Update, WorksWithoutAContentLength)
{
    serve(newGame(), {"--no-content-length"});
    expectInstalled(RunLauncher(GetParam(), home_, env()));
}

TEST_P(Update, HostileNamesLeaveNothingOutsideTheGameFolder)
{
    auto entries = newGame();
    entries.push_back({"../x", "escaped"});
    entries.push_back({"/abs", "absolute"});
    entries.push_back({"a/../../y", "escaped"});
    entries.push_back({"link", (home_.root() / "outside").string(), 0777, true});
    entries.push_back({"link/evil", "through the link"});
    entries.push_back({"updatedata.zip", "the archive itself"});
    fs::create_directories(home_.root() / "outside");
    serve(entries);
    RunResult r = RunLauncher(GetParam(), home_, env());
    EXPECT_FALSE(r.timedOut);
    // Refused before anything is touched: the install fails as a whole.
    EXPECT_EQ(1, r.exitStatus) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("The update could not be installed.")) << r.err;
    EXPECT_FALSE(fs::exists(home_.cache() / "x"));
    EXPECT_FALSE(fs::exists(home_.cache() / "y"));
    EXPECT_FALSE(fs::exists(home_.root() / "y"));
    EXPECT_FALSE(fs::exists(home_.root() / "outside" / "evil"));
    EXPECT_FALSE(fs::exists("/abs"));
    EXPECT_NE(std::string(10, 'x'), ReadFile(home_.gameFolder() / "updatedata.zip").substr(0, 10));
    EXPECT_GT(fs::file_size(home_.gameFolder() / "updatedata.zip"), 1000u);
    EXPECT_EQ(recorded(1), settings());
}

TEST_P(Update, ClosingTheWindowDuringTheDownloadAbandonsTheUpdate)
{
    // A slow transfer: 300 kB in 1 kB pieces, 20 ms apart.
    serve(newGame(), {"--chunk", "1000", "--delay", "0.02"});
    LauncherProcess launcher(GetParam(), home_, env());
    // Close once the download has begun.
    for (int i = 0; i < 1000 && archiveRequests() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(1, archiveRequests());
    launcher.signal(SIGUSR1);
    RunResult r = launcher.wait();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitStatus) << r.err;
    // Settings saved as they stood, with the admin flag cleared.
    EXPECT_EQ(std::string("\x00\x01\x00", 3), settings());
    EXPECT_FALSE(fs::exists(home_.started()));
}

INSTANTIATE_TEST_SUITE_P(Variants, Update, testing::Values(Variant::MacOS, Variant::Other),
                         [](auto const& info) { return std::string(VariantName(info.param)); });

}
