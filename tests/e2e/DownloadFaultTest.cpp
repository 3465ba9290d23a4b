// The download against servers and disks that fail it: the launcher must
// neither flood a server in trouble nor spin, must stay closable, and must
// say so when the archive cannot be written.

#include "Harness.h"
#include "PrivateMounts.h"
#include "Terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

using namespace e2e;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// When each connection was opened, relative to the start, over `window`.
std::vector<milliseconds> WatchConnections(Clock::time_point start, milliseconds window)
{
    std::vector<milliseconds> opened;
    long seen = ConnectionsOpened();
    while (Clock::now() - start < window) {
        long const now = ConnectionsOpened();
        for (; seen < now; ++seen)
            opened.push_back(std::chrono::duration_cast<milliseconds>(Clock::now() - start));
        std::this_thread::sleep_for(milliseconds(2));
    }
    return opened;
}


class DownloadFault : public testing::Test {
protected:
    // Version 1 installed, 2 on the servers, the update right granted;
    // `fault` then spoils the game folder.
    void prepare(Variant v, std::vector<std::string> const& options, std::function<void()> fault = {})
    {
        variant_ = v;
        bool const macOS = v == Variant::MacOS;
        home_.writeSettings(1, !macOS);
        home_.installGame(macOS, macOS ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe");
        if (fault)
            fault();
        WriteFile(content_ / "version.txt", "2");
        WriteFile(home_.root() / "policy", "com.example.TarnholtVexmor.update allow\n");
        MakeZip(content_ / archiveName(), {{"data.bin", Noise(300000)}});
        primary_ = std::make_unique<ContentServer>(kPrimaryPort, content_, options);
        secondary_ = std::make_unique<ContentServer>(kSecondaryPort, content_, options);
    }

    std::string archiveName() const { return variant_ == Variant::MacOS ? "tarnholt_mac.zip" : "tarnholt_win.zip"; }
    std::map<std::string, std::string> env() const
    {
        return {{"AUTHORIZATION_POLICY", (home_.root() / "policy").string()}};
    }
    int archiveRequests() const
    {
        return Requests(primary_->log() + secondary_->log(), archiveName());
    }
    // Saved as they stood: version 1, the admin flag cleared.
    std::string settings() const { return ReadFile(home_.settingsFile()); }
    static std::string notRecorded() { return std::string("\x00\x01\x00", 3); }

    Home home_;
    Home contentHome_;
    fs::path content_ = contentHome_.root() / "content";
    Variant variant_ = Variant::MacOS;
    std::unique_ptr<ContentServer> primary_, secondary_;
    std::optional<Mount> mount_; // after home_: unmounted first
};

// --- Network faults that end every attempt: restarts back off and stay
// closable.

struct Fault {
    char const* name;
    std::vector<std::string> options;
};

class RetryStorm : public DownloadFault, public testing::WithParamInterface<Fault> {};

TEST_P(RetryStorm, RestartsAtOnceThenBacksOffAndClosesCleanly)
{
    if (!OwnNetwork())
        GTEST_SKIP() << "no network namespace of our own: the connection count would not be ours";
    prepare(Variant::MacOS, GetParam().options);

    auto const start = Clock::now();
    LauncherProcess launcher(Variant::MacOS, home_, env());
    // The version check, the archive's statement, then the download
    // attempts.
    std::vector<milliseconds> const opened = WatchConnections(start, milliseconds(5000));
    launcher.signal(SIGUSR1);
    RunResult const r = launcher.wait(15);

    std::string times;
    for (milliseconds t : opened)
        times += std::to_string(t.count()) + " ";
    ASSERT_GE(opened.size(), 5u) << times;
    // Within 5 s: at once, then about 0.5, 1 and 2 s later, the next about
    // 4 s after that. Restarting at once every time makes hundreds.
    EXPECT_LE(opened.size(), 8u) << times;
    EXPECT_LT(opened[3] - opened[2], milliseconds(300)) << "the first restart waits: " << times;
    EXPECT_GE(opened[4] - opened[3], milliseconds(390)) << "the second restart does not wait: " << times;

    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitStatus) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(notRecorded(), settings());
    EXPECT_FALSE(fs::exists(home_.started()));
}

INSTANTIATE_TEST_SUITE_P(Faults, RetryStorm, testing::Values(
    Fault{"DropsEveryTime", {"--drop-times", "1000000", "--drop-after", "2000", "--chunk", "1000"}},
    Fault{"ContentLengthLargerThanTheBody", {"--extra-length", "5000"}},
    Fault{"RefusedAfterTheFirstBytes",
          {"--drop-times", "1", "--drop-after", "2000", "--chunk", "1000", "--stop-listening"}}),
    [](auto const& info) { return std::string(info.param.name); });

// --- On a terminal, the progress line says when the next attempt comes.

TEST_F(DownloadFault, TheProgressLineSaysWhenItTriesAgain)
{
    prepare(Variant::MacOS, {"--drop-times", "1000000", "--drop-after", "2000", "--chunk", "1000"});
    LauncherOnTerminal launcher(Variant::MacOS, home_, env(), 80);
    auto const saw = [&](char const* text) { return launcher.shown().find(text) != std::string::npos; };
    // Read what the terminal shows until the countdown has been seen.
    launcher.readUntil([&](auto const&) { return saw("trying again in 2 s") && saw("trying again in 1 s"); },
                       std::chrono::seconds(8));
    EXPECT_EQ(0, launcher.close()) << "the launcher did not end after its window was closed";

    std::string const& shown = launcher.shown();
    EXPECT_TRUE(saw("Updating Tarnholt: Vexmor  Download Update  [")) << shown;
    EXPECT_TRUE(saw("Interrupted, trying again in 1 s")) << shown;
    EXPECT_TRUE(saw("Interrupted, trying again in 2 s")) << shown;
}

// --- An archive that cannot be written: the update has failed, and ends
// as every failed update does: its message, the installed game started,
// exit status 1. No retry: a full disk is no network fault, and stays full.

enum class Spoil { ReadOnlyGameFolder, FolderInThePlaceOfTheFile, FullDisk, NoInodes, NoThreadForTheWrites };

struct Unwritable {
    char const* name;
    Spoil spoil;
    char const* reason;  // the system's, after the path
    int archiveRequests; // 0: the file could not even be created
};

class CannotWrite : public DownloadFault, public testing::WithParamInterface<std::tuple<Variant, Unwritable>> {};

TEST_P(CannotWrite, SaysWhyRemovesWhatWasWrittenAndStartsTheInstalledGame)
{
    auto const [variant, c] = GetParam();
    bool const mounts = c.spoil != Spoil::FolderInThePlaceOfTheFile && c.spoil != Spoil::NoThreadForTheWrites;
    if (mounts && !PrivateMountsAvailable())
        GTEST_SKIP() << "no mounts of our own";
    fs::path const archive = home_.gameFolder() / "updatedata.zip";
    std::string const gameName = variant == Variant::MacOS ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe";
    prepare(variant, {}, [&, c = c, variant = variant] {
        switch (c.spoil) {
        case Spoil::ReadOnlyGameFolder:
            // With its lock file from an earlier run, which locks read-only.
            WriteFile(home_.gameFolder() / ".tarnholt-update.lock", "");
            mount_.emplace(Mount::ReadOnly(home_.gameFolder()));
            break;
        case Spoil::FolderInThePlaceOfTheFile:
            fs::create_directories(archive);
            break;
        case Spoil::FullDisk:
            // 64 KiB: the game fits, the 300 kB archive never does.
            mount_.emplace(Mount::Tmpfs(home_.gameFolder(), 64 * 1024));
            home_.installGame(variant == Variant::MacOS, gameName);
            break;
        case Spoil::NoInodes:
            // The folder, the game's items and the lock file, and no room
            // for another name.
            mount_.emplace(Mount::Tmpfs(home_.gameFolder(), 1024 * 1024, variant == Variant::MacOS ? 7 : 3));
            home_.installGame(variant == Variant::MacOS, gameName);
            break;
        case Spoil::NoThreadForTheWrites:
            break;
        }
    });
    auto environment = env();
    if (c.spoil == Spoil::NoThreadForTheWrites) {
        // The download's writing thread cannot be made, as when the
        // system's thread limit is reached.
        environment["LD_PRELOAD"] = TARNHOLT_INSTALL_FAULTS_LIBRARY;
        environment["TARNHOLT_FAULT_FAIL"] = "pthread_create|DownloadWriter|1|11";
        // AddressSanitizer wants to be the first library loaded; this one is.
        if (char const* asan = std::getenv("ASAN_OPTIONS"))
            environment["ASAN_OPTIONS"] = std::string(asan) + ":verify_asan_link_order=0";
    }
    RunResult const r = RunLauncher(variant, home_, environment, Session::Inherited, 20);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(1, r.exitStatus);
    // The installed game, a script of the machine's own shell, is not of the
    // launcher's word size: the loader says it cannot preload the library.
    std::string err;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ERROR: ld.so:", 0) != 0)
            err += line + "\n";
    EXPECT_EQ("Cannot write " + archive.string() + ": " + c.reason + "\n", err);
    EXPECT_EQ(c.archiveRequests, archiveRequests());
    EXPECT_FALSE(fs::is_regular_file(archive)) << "the partial archive is left";
    EXPECT_EQ(notRecorded(), settings());
    ASSERT_TRUE(WaitForFile(home_.started()));
    EXPECT_EQ(0u, ReadFile(home_.started()).find("installed ")) << ReadFile(home_.started());
}

INSTANTIATE_TEST_SUITE_P(Targets, CannotWrite,
    testing::Combine(testing::Values(Variant::MacOS, Variant::Other),
                     testing::Values(Unwritable{"ReadOnlyGameFolder", Spoil::ReadOnlyGameFolder,
                                                "Read-only file system", 0},
                                     Unwritable{"FolderInThePlaceOfTheFile", Spoil::FolderInThePlaceOfTheFile,
                                                "Is a directory", 0},
                                     Unwritable{"FullDisk", Spoil::FullDisk, "No space left on device", 1},
                                     Unwritable{"NoInodes", Spoil::NoInodes, "No space left on device", 0},
                                     Unwritable{"NoThreadForTheWrites", Spoil::NoThreadForTheWrites,
                                                "Resource temporarily unavailable", 1})),
    [](auto const& info) {
        return std::string(VariantName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

}
