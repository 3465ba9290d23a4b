// The install under the faults a real machine has, against the real
// launchers: a download that is no archive, a damaged or cut-short one, a
// full disk, a killed run, a settings file cut short or not writable, two
// launchers at once. Whatever happens, the installed game is never broken:
// a failed install says so, leaves the game as it was and starts it.

#include "Harness.h"
#include "PrivateMounts.h"
#include "support/FolderTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <functional>
#include <optional>
#include <thread>

using namespace e2e;

namespace {

std::string const kNotInstalled = "The update could not be installed.";

using testsupport::Snapshot;
using testsupport::Tree;

bool IsLeftOver(std::string const& name)
{
    return (name.starts_with(".tarnholt-") && name != ".tarnholt-update.lock")
           || (name.starts_with(".ditto-") && name.ends_with(".tmp"));
}

// Names only, and tolerant of a tree that changes while it is read.
std::vector<std::string> LeftOvers(fs::path const& root)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (IsLeftOver(it->path().filename().string()))
            found.push_back(fs::relative(it->path(), root, ec).string());
    }
    return found;
}

class InstallRoad {
protected:
    explicit InstallRoad(Variant v) : variant_(v) {}

    bool macOS() const { return variant_ == Variant::MacOS; }
    std::string gameName() const { return macOS() ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe"; }
    std::string archiveName() const { return macOS() ? "tarnholt_mac.zip" : "tarnholt_win.zip"; }
    std::string executable() const
    {
        return macOS() ? gameName() + "/Contents/MacOS/Tarnholt - Vexmor" : gameName();
    }

    // Installed: version 1. The other target goes straight to the update
    // window when its admin flag is set from an earlier run.
    void installOld()
    {
        home_.writeSettings(1, !macOS());
        home_.installGame(macOS(), gameName());
        WriteFile(home_.gameFolder() / (macOS() ? gameName() + "/Contents/Resources/old.bin" : "data/old.bin"), "old");
    }

    // The new game, as the archive brings it.
    std::vector<ZipEntry> newGame(size_t dataSize = 300000) const
    {
        return NewGame(variant_, home_.started(), dataSize);
    }

    void serve(std::vector<std::string> options = {})
    {
        WriteFile(content_ / "version.txt", "2");
        primary_ = std::make_unique<ContentServer>(kPrimaryPort, content_, options);
        secondary_ = std::make_unique<ContentServer>(kSecondaryPort, content_, options);
    }
    void serveArchive(std::vector<ZipEntry> const& entries, std::vector<std::string> options = {})
    {
        MakeZip(content_ / archiveName(), entries);
        serve(std::move(options));
    }
    void serveBytes(std::string const& bytes)
    {
        WriteFile(content_ / archiveName(), bytes);
        serve();
    }

    std::map<std::string, std::string> env()
    {
        WriteFile(home_.root() / "policy", "com.example.TarnholtVexmor.update allow\n");
        return {{"AUTHORIZATION_POLICY", (home_.root() / "policy").string()}};
    }
    RunResult run() { return RunLauncher(variant_, home_, env()); }

    std::string settings() const { return ReadFile(home_.settingsFile()); }
    static std::string recorded(int16_t v) { return std::string{char(v >> 8), char(v & 0xFF), '\0'}; }
    std::string started() const { return fs::exists(home_.started()) ? ReadFile(home_.started()) : ""; }
    // Waits until a started game has written its whole line.
    bool gameStarted() const
    {
        for (int i = 0; i < 1000; ++i) {
            std::string const s = started();
            if (!s.empty() && s.back() == '\n')
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The new game is installed whole, recorded and was started.
    void expectNewGame(RunResult const& r)
    {
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(0, r.exitStatus) << r.err;
        EXPECT_EQ(recorded(2), settings());
        ASSERT_TRUE(gameStarted());
        EXPECT_EQ(0u, started().rfind("new ")) << started();
        fs::path data = home_.gameFolder()
                        / (macOS() ? gameName() + "/Contents/Resources/data.bin" : "data/levels.bin");
        EXPECT_EQ(Noise(fs::file_size(data)), ReadFile(data));
        EXPECT_EQ(std::vector<std::string>{}, LeftOvers(home_.gameFolder()));
    }

    Variant variant_;
    Home home_;
    Home contentHome_;
    fs::path content_ = contentHome_.root() / "content";
    std::unique_ptr<ContentServer> primary_, secondary_;
    std::optional<Mount> mount_; // undone before the homes go
};

class FailedInstall;

// A download that cannot be installed, in every way one is seen.
struct FailedCase {
    char const* name;
    std::function<void(FailedInstall&)> arrange;
    bool fullDisk = false; // the game folder on a small file system
};

void PrintTo(FailedCase const& c, std::ostream* os) { *os << c.name; }

class FailedInstall : public InstallRoad, public testing::TestWithParam<std::tuple<Variant, FailedCase>> {
public:
    FailedInstall() : InstallRoad(std::get<0>(GetParam())) {}
    // The cases reach the fixture through these.
    void serveEntries(std::vector<ZipEntry> const& e) { serveArchive(e); }
    void serveRaw(std::string const& b) { serveBytes(b); }
    std::vector<ZipEntry> game() const { return newGame(); }
    fs::path scratch() const { return contentHome_.root() / "scratch"; }
    // The installed bundle (macOS) or the data folder (the other target)
    // on a read-only mount: the swap cannot move the bundle, the walk
    // cannot write into the folder.
    void readOnlyGame()
    {
        if (!PrivateMountsAvailable())
            GTEST_SKIP() << "no mounts of our own here";
        auto entries = newGame();
        if (!macOS())
            std::swap(entries.front(), entries.back()); // the data first
        serveArchive(entries);
        mount_.emplace(Mount::ReadOnly(home_.gameFolder() / (macOS() ? gameName() : "data")));
    }
};

TEST_P(FailedInstall, SaysSoAndStartsTheIntactInstalledGame)
{
    FailedCase const& c = std::get<1>(GetParam());
    if (c.fullDisk) {
        if (!PrivateMountsAvailable())
            GTEST_SKIP() << "no mounts of our own here";
        // Room for the old game and the download, not for the new game too.
        mount_.emplace(Mount::Tmpfs(home_.cache(), 448 * 1024));
    }
    installOld();
    Tree const before = Snapshot(home_.gameFolder());
    c.arrange(*this);
    if (IsSkipped())
        return;

    RunResult r = run();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(1, r.exitStatus) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(kNotInstalled)) << r.err;
    EXPECT_EQ(recorded(1), settings());
    EXPECT_TRUE(before == Snapshot(home_.gameFolder())) << "the installed game changed";
    ASSERT_TRUE(gameStarted());
    EXPECT_EQ(0u, started().rfind("installed ")) << started();
    EXPECT_FALSE(fs::exists(home_.cache() / "escaped"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedInstall,
    testing::Combine(
        testing::Values(Variant::MacOS, Variant::Other),
        testing::Values(
            FailedCase{"NotAZipArchive", [](FailedInstall& f) {
                           f.serveRaw(std::string(5000, 'x'));
                       }},
            FailedCase{"LogInPage", [](FailedInstall& f) {
                           f.serveRaw(
                               "<html><body><form>Please log in</form></body></html>\n");
                       }},
            FailedCase{"CutShort", [](FailedInstall& f) {
                           MakeZip(f.scratch() / "whole.zip", f.game());
                           std::string whole = ReadFile(f.scratch() / "whole.zip");
                           f.serveRaw(whole.substr(0, whole.size() * 2 / 3));
                       }},
            // First in the archive, so the walk has replaced nothing yet.
            FailedCase{"DamagedEntry", [](FailedInstall& f) {
                           auto entries = f.game();
                           entries.insert(entries.begin(),
                                          {"broken.bin", "0123456789abcdefghijklmnopqrstuvwxyz", 0644, false, true});
                           f.serveEntries(entries);
                       }},
            FailedCase{"NameOutsideTheGameFolder", [](FailedInstall& f) {
                           auto entries = f.game();
                           entries.push_back({"../escaped", "escaped"});
                           f.serveEntries(entries);
                       }},
            FailedCase{"FullDisk", [](FailedInstall& f) { f.serveEntries(f.game()); }, true},
            FailedCase{"ReadOnlyGame", [](FailedInstall& f) { f.readOnlyGame(); }})),
    [](auto const& info) {
        return std::string(VariantName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

class Install : public InstallRoad, public testing::TestWithParam<Variant> {
public:
    Install() : InstallRoad(GetParam()) {}
};

// A settings file cut short (a full disk while it was written) reads as
// zeros: the run updates and writes it whole again.
TEST_P(Install, AShortSettingsFileUpdatesAndHeals)
{
    for (std::string bytes : {std::string(), std::string(1, '\0'), std::string("\x00\x01", 2)}) {
        SCOPED_TRACE(bytes.size());
        fs::remove_all(home_.gameFolder());
        fs::remove(home_.started());
        installOld();
        WriteFile(home_.settingsFile(), bytes);
        if (!primary_)
            serveArchive(newGame());
        // The other target asks for the update right in a run of its own
        // first, when its admin flag is not set.
        RunResult r = run();
        if (!macOS() && settings() != recorded(2)) {
            EXPECT_EQ(0, r.exitStatus) << r.err;
            r = run();
        }
        expectNewGame(r);
    }
}

TEST_P(Install, SettingsThatCannotBeSavedAreReportedAndTheGameStillStarts)
{
    if (!PrivateMountsAvailable())
        GTEST_SKIP() << "no mounts of our own here";
    installOld();
    serveArchive(newGame());
    mount_.emplace(Mount::ReadOnly(home_.config()));
    RunResult r = run();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitStatus) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Cannot save the settings: " + home_.settingsFile().string())) << r.err;
    EXPECT_EQ(recorded(1).substr(0, 2), settings().substr(0, 2));
    ASSERT_TRUE(gameStarted());
    EXPECT_EQ(0u, started().rfind("new ")) << started();
}

// Kills every ditto still unpacking for this home: a killed launcher does
// not take its child with it.
void KillDittoOf(fs::path const& home)
{
    for (int round = 0; round < 200; ++round) {
        bool found = false;
        for (auto const& e : fs::directory_iterator("/proc")) {
            std::string const pid = e.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::string cmd;
            try {
                cmd = ReadFile(e.path() / "cmdline");
            } catch (...) {
                continue;
            }
            if (cmd.find("ditto") != std::string::npos && cmd.find(home.string()) != std::string::npos) {
                ::kill(std::stoi(pid), SIGKILL);
                found = true;
            }
        }
        if (!found)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST_P(Install, ARunKilledDuringTheInstallIsMadeWholeByTheNextRun)
{
    // Large enough that the install takes a while.
    std::vector<ZipEntry> entries = newGame(1000000);
    std::string const folder = macOS() ? gameName() + "/Contents/Resources/" : "data/";
    for (int i = 0; i < 24; ++i)
        entries.push_back({folder + "part" + std::to_string(i) + ".bin", Noise(1000000, 7 + i)});
    installOld();
    serveArchive(entries);

    LauncherProcess launcher(variant_, home_, env(), Session::New);
    // The install has begun once ditto's staging folder or a part file is
    // there, or the walk's first new file has its name: a file the walk
    // writes may have no name until it is whole.
    fs::path const firstNew = home_.gameFolder() / folder / "part0.bin";
    bool seen = false;
    for (int i = 0; i < 60000 && !seen; ++i) {
        seen = !LeftOvers(home_.gameFolder()).empty() || fs::exists(firstNew);
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(seen) << "the install never began";
    launcher.signal(SIGKILL);
    RunResult killed = launcher.wait();
    KillDittoOf(home_.root());
    EXPECT_EQ(-1, killed.exitStatus);
    EXPECT_EQ(recorded(1).substr(0, 2), settings().substr(0, 2));

    fs::remove(home_.started());
    expectNewGame(run());
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(Noise(1000000, 7 + i), ReadFile(home_.gameFolder() / folder / ("part" + std::to_string(i) + ".bin")));
}

TEST_P(Install, LeftOversOfAKilledRunAreRemovedByTheNextInstall)
{
    installOld();
    WriteFile(home_.gameFolder() / ".tarnholt-staging-Ab12Cd" / "Tarnholt - Vexmor.app" / "half", "half");
    WriteFile(home_.gameFolder() / "data" / ".tarnholt-part-77-1", "half");
    WriteFile(home_.gameFolder() / ".ditto-12-3.tmp", "half");
    serveArchive(newGame());
    expectNewGame(run());
}

TEST_P(Install, TwoLaunchersAtOnceNeverStartAMixedGame)
{
    installOld();
    // A slow transfer, so that the second launcher comes while the first
    // one is still updating.
    serveArchive(newGame(), {"--chunk", "4000", "--delay", "0.01"});
    auto environment = env();
    LauncherProcess first(variant_, home_, environment);
    LauncherProcess second(variant_, home_, environment);
    RunResult a = first.wait();
    RunResult b = second.wait();
    EXPECT_EQ(0, a.exitStatus) << a.err;
    EXPECT_EQ(0, b.exitStatus) << b.err;
    std::string const busy = "An update is already running.";
    EXPECT_NE(std::string::npos, (a.err + b.err).find(busy)) << a.err << b.err;
    expectNewGame(a.err.find(busy) == std::string::npos ? a : b);
    // One game start, the new one.
    EXPECT_EQ(std::string::npos, started().find('\n', started().find('\n') + 1)) << started();
}

INSTANTIATE_TEST_SUITE_P(Variants, Install, testing::Values(Variant::MacOS, Variant::Other),
                         [](auto const& info) { return std::string(VariantName(info.param)); });

// The macOS install swaps whole bundles; the walk keeps files that no entry
// names.
class MacInstall : public InstallRoad, public testing::Test {
public:
    MacInstall() : InstallRoad(Variant::MacOS) {}
};

TEST_F(MacInstall, AFileDroppedFromTheNewBundleIsGone)
{
    installOld();
    serveArchive(newGame());
    expectNewGame(run());
    EXPECT_FALSE(fs::exists(home_.gameFolder() / gameName() / "Contents/Resources/old.bin"));
}

TEST_F(MacInstall, ASwapCutShortPutsTheOldBundleBackFirst)
{
    installOld();
    Tree const before = Snapshot(home_.gameFolder());
    // Killed after the installed bundle was moved aside, before the new one
    // was renamed in.
    fs::rename(home_.gameFolder() / gameName(), home_.gameFolder() / (".tarnholt-old-" + gameName()));
    serveBytes("not an archive");
    RunResult r = run();
    EXPECT_EQ(1, r.exitStatus) << r.err;
    EXPECT_TRUE(before == Snapshot(home_.gameFolder()));
    ASSERT_TRUE(gameStarted());
    EXPECT_EQ(0u, started().rfind("installed ")) << started();
}

}

TEST_F(MacInstall, ASwapCutShortIsPutRightEvenWhenTheNextRunEndsBeforeItsInstall)
{
    installOld();
    Tree const before = Snapshot(home_.gameFolder());
    fs::rename(home_.gameFolder() / gameName(), home_.gameFolder() / (".tarnholt-old-" + gameName()));
    // A slow download that the user gives up on.
    serveArchive(newGame(), {"--chunk", "1000", "--delay", "0.02"});
    LauncherProcess launcher(variant_, home_, env());
    for (int i = 0; i < 1000 && primary_->log().find(archiveName()) == std::string::npos
                    && secondary_->log().find(archiveName()) == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    launcher.signal(SIGUSR1);
    RunResult r = launcher.wait();
    EXPECT_EQ(0, r.exitStatus) << r.err;
    EXPECT_TRUE(before == Snapshot(home_.gameFolder()));
}
