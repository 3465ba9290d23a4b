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
#include <cstdlib>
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

// The install's own; the lock and the download's record are not.
bool IsLeftOver(std::string const& name)
{
    return name.starts_with(".tarnholt-") && name != ".tarnholt-update.lock" && !name.starts_with(".tarnholt-download");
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
    size_t inodes = 0;     // ... that holds only so many files
    std::string says = {}; // what the message says, below the game folder
    std::string also = {}; // ... and anything else it must say
};

void PrintTo(FailedCase const& c, std::ostream* os) { *os << c.name; }

class FailedInstall : public InstallRoad, public testing::TestWithParam<std::tuple<Variant, FailedCase>> {
public:
    FailedInstall() : InstallRoad(std::get<0>(GetParam())) {}
    // The cases reach the fixture through these.
    void serveEntries(std::vector<ZipEntry> const& e) { serveArchive(e); }
    void serveRaw(std::string const& b) { serveBytes(b); }
    std::vector<ZipEntry> game() const { return newGame(); }
    // The new game with a hundred files in a folder the old game has too,
    // whose old contents a folder entry clears, and a broken one in the
    // middle when `damaged`: whatever fails, it fails half-way, when much
    // of the old game is already replaced.
    std::vector<ZipEntry> bigGame(bool damaged)
    {
        WriteFile(home_.gameFolder() / "data/f010", "the old f010");
        WriteFile(home_.gameFolder() / "data/old-only", "old");
        auto entries = newGame();
        entries.push_back({"data/", ""});
        for (int i = 0; i < 100; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "data/f%03d", i);
            entries.push_back({name, Noise(2000, 1 + i), 0644, false, damaged && i == 50});
        }
        return entries;
    }
    fs::path scratch() const { return contentHome_.root() / "scratch"; }
    // The player moved the game's data folder to another disk and left a
    // link in its place.
    void linkedDataFolder()
    {
        fs::path const moved = contentHome_.root() / "other-disk" / "data";
        fs::create_directories(moved);
        WriteFile(moved / "old.bin", "old");
        fs::remove_all(home_.gameFolder() / "data");
        fs::create_directory_symlink(moved, home_.gameFolder() / "data");
        auto entries = newGame();
        entries.push_back({"data/more.bin", "more"});
        serveArchive(entries);
    }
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
        // Room for the old game and the download, not for the new game too;
        // or room for its bytes, not for all its files.
        if (c.inodes)
            mount_.emplace(Mount::Tmpfs(home_.cache(), 8 << 20, c.inodes));
        else
            mount_.emplace(Mount::Tmpfs(home_.cache(), 448 * 1024));
    }
    installOld();
    c.arrange(*this);
    if (IsSkipped())
        return;
    Tree const before = Snapshot(home_.gameFolder());

    RunResult r = run();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(1, r.exitStatus) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(kNotInstalled)) << r.err;
    if (!c.says.empty()) {
        EXPECT_NE(std::string::npos, r.err.find(c.says + (home_.gameFolder() / "data").string())) << r.err;
    }
    EXPECT_NE(std::string::npos, r.err.find(c.also)) << r.err;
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
            FailedCase{"DamagedEntryHalfWay", [](FailedInstall& f) { f.serveEntries(f.bigGame(true)); }},
            FailedCase{"FullDisk", [](FailedInstall& f) { f.serveEntries(f.game()); }, true},
            FailedCase{"OutOfInodesHalfWay", [](FailedInstall& f) { f.serveEntries(f.bigGame(false)); }, true, 60},
            FailedCase{"ReadOnlyGame", [](FailedInstall& f) { f.readOnlyGame(); }},
            FailedCase{"LinkedDataFolder", [](FailedInstall& f) { f.linkedDataFolder(); }, false, 0,
                       "Cannot install through the link "},
            // Everything but the game: the installed one is not left to
            // start with the rest new, nor lost.
            FailedCase{"NoGameInTheArchive", [](FailedInstall& f) { f.serveEntries({{"Saves/readme.txt", "read me"}}); },
                       false, 0, {}, "The update holds no game."})),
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
        // The flag reads as not set: the other target asks for the update
        // right and updates in the run it starts again.
        RunResult r = run();
        EXPECT_EQ(macOS() ? 0u : 1u, r.relaunched.size());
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
    EXPECT_NE(std::string::npos,
              r.err.find("Cannot save the settings: " + home_.settingsFile().string() + ": Read-only file system\n"))
        << r.err;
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

// Only the launcher's own names at the top of the game folder are its
// debris, and ditto's only inside a staging folder: the player's files of
// such names stay wherever they are.
TEST_P(Install, LeftOversOfAKilledRunAreRemovedByTheNextInstall)
{
    installOld();
    fs::path const game = home_.gameFolder();
    WriteFile(game / ".tarnholt-staging-Ab12Cd" / "Tarnholt - Vexmor.app" / "half", "half");
    WriteFile(game / ".tarnholt-staging-Ab12Cd" / ".ditto-12-3.tmp", "half");
    WriteFile(game / ".tarnholt-part-77-1", "half");
    WriteFile(game / ".tarnholt-done-77" / "0", "committed");
    WriteFile(game / "saves" / ".ditto-slot.tmp", "the player's slot");
    WriteFile(game / ".ditto-12-3.tmp", "the player's too");
    serveArchive(newGame());
    expectNewGame(run());
    EXPECT_EQ("the player's slot", ReadFile(game / "saves" / ".ditto-slot.tmp"));
    EXPECT_EQ("the player's too", ReadFile(game / ".ditto-12-3.tmp"));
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

// Killed half-way, then the content server goes back to the installed
// version: the next run starts the old game whole, not half new.
TEST_P(Install, AnInstallKilledHalfWayIsPutBackBeforeTheOldGameStarts)
{
    installOld();
    std::string const folder = macOS() ? gameName() + "/Contents/Resources/" : "data/";
    WriteFile(home_.gameFolder() / folder / "part3.bin", "the old part3");
    Tree const before = Snapshot(home_.gameFolder());
    std::vector<ZipEntry> entries = newGame(1000000);
    // A folder entry first: the walk keeps what the folder held aside.
    entries.insert(entries.begin(), {folder, ""});
    for (int i = 0; i < 24; ++i)
        entries.push_back({folder + "part" + std::to_string(i) + ".bin", Noise(1000000, 7 + i)});
    serveArchive(entries);

    LauncherProcess launcher(variant_, home_, env(), Session::New);
    // Half-way: the walk has written new parts; ditto's staging is swapped
    // in only at the end, so for it any moment of the install will do.
    fs::path const halfWay = macOS() ? home_.gameFolder() : home_.gameFolder() / folder / "part6.bin";
    bool seen = false;
    for (int i = 0; i < 60000 && !seen; ++i) {
        seen = macOS() ? !LeftOvers(home_.gameFolder()).empty() : fs::exists(halfWay);
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(seen) << "the install never got half-way";
    launcher.signal(SIGKILL);
    launcher.wait();
    KillDittoOf(home_.root());
    fs::remove(home_.started());

    WriteFile(content_ / "version.txt", "1");
    RunResult r = run();
    EXPECT_EQ(0, r.exitStatus) << r.err;
    ASSERT_TRUE(gameStarted());
    EXPECT_EQ(0u, started().rfind("installed ")) << started();
    // The old game exactly as it was: what the killed run added is gone,
    // and what it replaced whole is back whole, not merged with the new.
    Tree const after = Snapshot(home_.gameFolder());
    EXPECT_TRUE(before == after) << "the old game is not as it was";
    EXPECT_EQ(std::vector<std::string>{}, LeftOvers(home_.gameFolder()));
}

// After a power cut the new version must not be recorded over a game whose
// files never reached the disk: the file system is synced before the
// settings are written.
TEST_P(Install, TheNewGameIsDurableBeforeItsVersionIsRecorded)
{
    installOld();
    serveArchive(newGame());
    fs::path const log = home_.root() / "sync.log";
    auto environment = env();
    environment["LD_PRELOAD"] = TARNHOLT_SYNC_LOG_LIBRARY;
    environment["TARNHOLT_SYNC_LOG"] = log.string();
    // AddressSanitizer wants to be the first library loaded; this one is.
    if (char const* asan = std::getenv("ASAN_OPTIONS"))
        environment["ASAN_OPTIONS"] = std::string(asan) + ":verify_asan_link_order=0";
    expectNewGame(RunLauncher(variant_, home_, environment));
    std::string const calls = fs::exists(log) ? ReadFile(log) : "";
    size_t const settingsWritten = calls.find("settings\n");
    ASSERT_NE(std::string::npos, settingsWritten) << calls;
    EXPECT_NE(std::string::npos, calls.rfind("sync syncfs\n", settingsWritten)) << calls;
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

// ditto merges folders: only the game bundle is replaced whole, and nothing
// the archive does not name goes.
TEST_F(MacInstall, OtherFoldersAreMergedAndKeepWhatTheArchiveDoesNotName)
{
    installOld();
    WriteFile(home_.gameFolder() / "Extras/old.txt", "old");
    auto entries = newGame();
    entries.push_back({"Extras/new.txt", "new"});
    serveArchive(entries);
    expectNewGame(run());
    EXPECT_EQ("old", ReadFile(home_.gameFolder() / "Extras/old.txt"));
    EXPECT_EQ("new", ReadFile(home_.gameFolder() / "Extras/new.txt"));
}

// The launcher starts the name without the blank when it is there: the old
// bundle under it must go even when the archive brings only the other, and
// the new one's program is the one its Info.plist names, else the one its
// name gives less ".app" and the trailing blank.
struct BlankBundle {
    char const* name;
    char const* program; // in Contents/MacOS
    bool infoPlist;      // naming the program
};

void PrintTo(BlankBundle const& c, std::ostream* os) { *os << c.name; }

class BundleUnderTheBlankName : public InstallRoad, public testing::TestWithParam<BlankBundle> {
public:
    BundleUnderTheBlankName() : InstallRoad(Variant::MacOS) {}
};

TEST_P(BundleUnderTheBlankName, ReplacesTheOldOneAndStartsItsProgram)
{
    BlankBundle const& c = GetParam();
    installOld();
    std::string const blank = "Tarnholt - Vexmor .app";
    std::vector<ZipEntry> entries;
    for (ZipEntry e : newGame()) {
        e.name = blank + e.name.substr(gameName().size());
        if (e.name.ends_with("/Info.plist")) {
            if (!c.infoPlist)
                continue;
            e.data = InfoPlist(c.program);
        }
        if (e.name.ends_with("/MacOS/Tarnholt - Vexmor"))
            e.name = blank + "/Contents/MacOS/" + c.program;
        entries.push_back(e);
    }
    serveArchive(entries);
    RunResult r = run();
    EXPECT_EQ(0, r.exitStatus) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(recorded(2), settings());
    EXPECT_FALSE(fs::exists(home_.gameFolder() / gameName()));
    ASSERT_TRUE(gameStarted());
    EXPECT_EQ("new " + (home_.gameFolder() / blank / "Contents/MacOS" / c.program).string() + "\n", started());
}

INSTANTIATE_TEST_SUITE_P(Programs, BundleUnderTheBlankName, testing::Values(
    BlankBundle{"NamedByItsInfoPlist", "Tarnholt - Vexmor", true},
    BlankBundle{"AnyNameItsInfoPlistGives", "Vexmor Game", true},
    BlankBundle{"WithoutAnInfoPlistTheNameLessTheBlank", "Tarnholt - Vexmor", false}),
    [](auto const& info) { return std::string(info.param.name); });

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
