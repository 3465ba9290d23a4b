// The real launchers killed at every step of an install, and with the calls
// of the install and of its undo failing, placed by counting calls
// (InstallFaults.c), never by time. After a kill, the next run leaves the
// game folder exactly as the version its settings record has it: the old
// tree when the new version was not recorded yet, else the new one; an
// install run again brings the new tree. A call that fails ends the update
// with the old game whole, or, when even that could not be, says what could
// not be restored, starts no game, and the next run puts it right.

#include "Harness.h"
#include "support/FolderTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace e2e;

namespace {

using testsupport::Tree;

// The crash points of each target are shared among this many test cases,
// which ctest runs side by side.
constexpr int kParts = 6;

// Renames, links, removals and folder makings: the steps that change what
// the game folder holds.
constexpr char kSteps[] = "rename,renameat,renameat2,linkat,unlink,unlinkat,rmdir,remove,mkdir,mkdirat";

constexpr char kNotInstalled[] = "The update could not be installed.";
constexpr char kNotPutBack[] = "The installed game could not be put back whole: ";

// A game that says which it is in the file its run names, so that a game
// started by a killed run never writes where a later run is watched.
std::string Game(std::string const& tag)
{
    return "#!/bin/sh\necho \"" + tag + " $0\" >> \"$TARNHOLT_TEST_MARKER\"\n";
}

// The paths where two trees differ: the trees themselves hold a megabyte.
std::vector<std::string> Differences(Tree const& expected, Tree const& actual)
{
    std::vector<std::string> paths;
    for (auto const& [path, bytes] : expected) {
        auto const it = actual.find(path);
        if (it == actual.end())
            paths.push_back("missing " + path);
        else if (it->second != bytes)
            paths.push_back("differs " + path);
    }
    for (auto const& [path, bytes] : actual)
        if (!expected.contains(path))
            paths.push_back("extra " + path);
    return paths;
}

struct Item {
    std::string path; // a folder ends in "/"
    std::string bytes;
    unsigned mode;
};

// A small update of each target: a file replaced, a folder replaced whole,
// a folder merged into, one written into and then cleared (the other
// target's folder entry after the files), new items in new and old folders;
// modes other than the usual ones on both sides.
class SmallUpdate {
protected:
    explicit SmallUpdate(Variant v) : variant_(v) {}

    bool macOS() const { return variant_ == Variant::MacOS; }

    std::vector<Item> oldTree() const
    {
        if (macOS())
            return {{"Tarnholt - Vexmor.app/Contents/MacOS/Tarnholt - Vexmor", Game("installed"), 0755},
                    {"Tarnholt - Vexmor.app/Contents/Resources/old.bin", "old", 0644},
                    {"Extras/", "", 0700},
                    {"Extras/keep.txt", "keep", 0600},
                    {"Extras/same.txt", "old same", 0644},
                    {"notes.txt", "notes", 0644}};
        return {{"Tarnholt Vexmor.exe", Game("installed"), 0755},
                {"data/old.bin", "old", 0644},
                {"data/sub/", "", 0700},
                {"data/sub/older.bin", "older", 0600},
                {"Extras/", "", 0700},
                {"Extras/keep.txt", "keep", 0600},
                {"Extras/same.txt", "old same", 0644},
                {"Maps/old.map", "old map", 0644},
                {"Maps/m1.map", "old m1", 0644}};
    }

    std::vector<ZipEntry> archive() const
    {
        if (macOS())
            return {{"Tarnholt - Vexmor.app/Contents/MacOS/Tarnholt - Vexmor", Game("new"), 0755},
                    {"Tarnholt - Vexmor.app/Contents/Resources/data.bin", Noise(3000)},
                    {"Extras/same.txt", "new same"},
                    {"Extras/new.txt", "new", 0640},
                    {"New/thing.txt", "thing"},
                    {"top.txt", "top", 0666}};
        // The data is large enough to be written behind, on a thread.
        return {{"Tarnholt Vexmor.exe", Game("new"), 0755},
                {"data/", ""},
                {"data/levels.bin", Noise(1200000)},
                {"Extras/same.txt", "new same"},
                {"Extras/new.txt", "new", 0640},
                {"Maps/m1.map", "new m1"},
                {"Maps/", ""},
                {"New/thing.txt", "thing"},
                {"top.txt", "top", 0666}};
    }

    // The old game installed, version 1 recorded, the new one announced.
    void setUpUpdate()
    {
        for (Item const& item : oldTree()) {
            fs::path const p = home_.gameFolder() / item.path;
            if (item.path.ends_with('/'))
                fs::create_directories(p);
            else
                WriteFile(p, item.bytes);
            fs::permissions(p, fs::perms(item.mode));
        }
        // The other target goes straight to the update when its admin flag
        // is set from an earlier run.
        home_.writeSettings(1, !macOS());
        MakeZip(content_ / (macOS() ? "tarnholt_mac.zip" : "tarnholt_win.zip"), archive());
        announce(2);
        primary_ = std::make_unique<ContentServer>(kPrimaryPort, content_);
        secondary_ = std::make_unique<ContentServer>(kSecondaryPort, content_);
    }

    void announce(int version) { WriteFile(content_ / "version.txt", std::to_string(version)); }

    // A run of the launcher, with the faults given (TARNHOLT_FAULT_...).
    RunResult run(std::map<std::string, std::string> faults = {})
    {
        WriteFile(home_.root() / "policy", "com.example.TarnholtVexmor.update allow\n");
        auto env = faults;
        env["AUTHORIZATION_POLICY"] = (home_.root() / "policy").string();
        marker_ = home_.root() / ("started-" + std::to_string(++runs_));
        env["TARNHOLT_TEST_MARKER"] = marker_.string();
        if (!faults.empty()) {
            env["LD_PRELOAD"] = TARNHOLT_INSTALL_FAULTS_LIBRARY;
            // AddressSanitizer wants to be the first library loaded; this one is.
            if (char const* asan = std::getenv("ASAN_OPTIONS"))
                env["ASAN_OPTIONS"] = std::string(asan) + ":verify_asan_link_order=0";
        }
        return RunLauncher(variant_, home_, env);
    }

    // Which game the last run started: "installed", "new", or "" for none.
    std::string started()
    {
        if (!WaitForFile(marker_))
            return "";
        std::string const line = ReadFile(marker_);
        return line.substr(0, line.find(' '));
    }

    int16_t recorded() const
    {
        std::string const s = ReadFile(home_.settingsFile());
        return s.size() < 2 ? 0 : static_cast<int16_t>(uint8_t(s[0]) << 8 | uint8_t(s[1]));
    }

    Tree game() const { return testsupport::Snapshot(home_.gameFolder(), true); }

    // Copies of the game folder and the settings, modes and all.
    void save(fs::path const& to) const
    {
        fs::remove_all(to);
        fs::create_directories(to);
        Copy(home_.gameFolder(), to / "game");
        Copy(home_.settingsFile(), to / "settings.bin");
    }
    void restore(fs::path const& from) const
    {
        Copy(from / "game", home_.gameFolder());
        Copy(from / "settings.bin", home_.settingsFile());
    }
    static void Copy(fs::path const& from, fs::path const& to)
    {
        fs::remove_all(to);
        std::string const command = "cp -a '" + from.string() + "' '" + to.string() + "'";
        ASSERT_EQ(0, std::system(command.c_str())) << command;
    }

    Variant variant_;
    Home home_;
    Home contentHome_;
    fs::path content_ = contentHome_.root() / "content";
    std::unique_ptr<ContentServer> primary_, secondary_;
    fs::path marker_;
    int runs_ = 0;
};

class CrashPoints : public SmallUpdate, public testing::TestWithParam<std::tuple<Variant, int>> {
public:
    CrashPoints() : SmallUpdate(std::get<0>(GetParam())) {}
};

TEST_P(CrashPoints, EveryKillLeavesTheGameOfTheRecordedVersion)
{
    setUpUpdate();
    fs::path const saved = contentHome_.root() / "saved";
    save(saved / "old");
    Tree const oldGame = game();

    // Once whole, counting its steps: the new game it brings.
    fs::path const log = home_.root() / "steps.log";
    RunResult const whole = run({{"TARNHOLT_FAULT_COUNT", kSteps}, {"TARNHOLT_FAULT_LOG", log.string()}});
    ASSERT_EQ(0, whole.exitStatus) << whole.err;
    ASSERT_EQ("new", started());
    Tree const newGame = game();
    ASSERT_NE(std::vector<std::string>{}, Differences(oldGame, newGame));
    EXPECT_EQ(0u, newGame.count(macOS() ? "Tarnholt - Vexmor.app/Contents/Resources/old.bin" : "data/old.bin"));
    EXPECT_EQ(1u, newGame.count("Extras/keep.txt"));
    std::string const steps = ReadFile(log);
    int const last = static_cast<int>(std::count(steps.begin(), steps.end(), '\n'));
    ASSERT_GT(last, 10) << steps;

    for (int n = std::get<1>(GetParam()); n <= last; n += kParts) {
        SCOPED_TRACE("killed at step " + std::to_string(n) + " of:\n" + steps);
        restore(saved / "old");
        announce(2);
        RunResult const killed = run({{"TARNHOLT_FAULT_COUNT", kSteps}, {"TARNHOLT_FAULT_KILL", std::to_string(n)}});
        ASSERT_EQ(-1, killed.exitStatus) << killed.err;
        save(saved / "killed");
        int16_t const version = recorded();
        ASSERT_TRUE(version == 1 || version == 2) << version;

        // The version recorded is announced: its game starts, whole.
        announce(version);
        RunResult const same = run();
        EXPECT_EQ(0, same.exitStatus) << same.err;
        EXPECT_EQ(std::vector<std::string>{}, Differences(version == 2 ? newGame : oldGame, game()));
        EXPECT_EQ(version == 2 ? "new" : "installed", started());
        EXPECT_EQ(version, recorded());

        // The new version is announced: it is installed, whole.
        restore(saved / "killed");
        announce(2);
        RunResult const again = run();
        EXPECT_EQ(0, again.exitStatus) << again.err;
        EXPECT_EQ(std::vector<std::string>{}, Differences(newGame, game()));
        EXPECT_EQ("new", started());
        EXPECT_EQ(2, recorded());
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, CrashPoints,
                         testing::Combine(testing::Values(Variant::MacOS, Variant::Other),
                                          testing::Range(1, kParts + 1)),
                         [](auto const& info) {
                             return std::string(VariantName(std::get<0>(info.param))) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// How a run with a failing call ends.
enum class Outcome {
    // The install fails and is undone: the old game whole, and started.
    Undone,
    // The undo fails too: it says what could not be restored and starts no
    // game; the next run puts the old game back and starts it.
    NotPutBack,
    // The new settings cannot be saved: said, and the new game starts; it
    // stays the installed game for the next run.
    SettingsNotSaved,
};

struct FailingCall {
    Variant variant;
    char const* name;
    // Rules for TARNHOLT_FAULT_FAIL: "calls|text|k|errno" joined by ';'.
    char const* rules;
    Outcome outcome;
    char const* says;
};

void PrintTo(FailingCall const& c, std::ostream* os) { *os << VariantName(c.variant) << "_" << c.name; }

class FailingCalls : public SmallUpdate, public testing::TestWithParam<FailingCall> {
public:
    FailingCalls() : SmallUpdate(GetParam().variant) {}
};

TEST_P(FailingCalls, EndTheUpdateWithTheGameWholeOrSayWhy)
{
    FailingCall const& c = GetParam();
    setUpUpdate();
    Tree const oldGame = game();

    RunResult const r = run({{"TARNHOLT_FAULT_FAIL", c.rules}});
    EXPECT_FALSE(r.timedOut);
    EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
    switch (c.outcome) {
    case Outcome::Undone:
        EXPECT_EQ(1, r.exitStatus) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(kNotInstalled)) << r.err;
        EXPECT_EQ(std::vector<std::string>{}, Differences(oldGame, game()));
        EXPECT_EQ("installed", started());
        EXPECT_EQ(1, recorded());
        break;
    case Outcome::NotPutBack: {
        EXPECT_EQ(1, r.exitStatus) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(kNotPutBack)) << r.err;
        EXPECT_EQ(1, recorded());
        // Nothing started: had the launcher started a game, the marker
        // would be there once it ended.
        EXPECT_FALSE(fs::exists(marker_));
        // The next run tries again before it starts the game, and when that
        // fails too, it says so and starts none.
        announce(1);
        RunResult const again = run({{"TARNHOLT_FAULT_FAIL", c.rules}});
        EXPECT_EQ(1, again.exitStatus) << again.err;
        EXPECT_NE(std::string::npos, again.err.find(kNotPutBack + std::string(c.says))) << again.err;
        EXPECT_FALSE(fs::exists(marker_));
        RunResult const same = run();
        EXPECT_EQ(0, same.exitStatus) << same.err;
        EXPECT_EQ(std::vector<std::string>{}, Differences(oldGame, game()));
        EXPECT_EQ("installed", started());
        break;
    }
    case Outcome::SettingsNotSaved: {
        EXPECT_EQ(0, r.exitStatus) << r.err;
        EXPECT_EQ("new", started());
        RunResult const next = run();
        EXPECT_EQ(0, next.exitStatus) << next.err;
        EXPECT_EQ("new", started());
        EXPECT_EQ(2, recorded());
        Tree const after = game();
        EXPECT_EQ(0u, after.count(".tarnholt-kept/")) << "what was kept aside stayed";
        EXPECT_EQ(1u, after.count("New/thing.txt"));
        break;
    }
    }
}

// macOS syncs once after ditto before the swap, and makes no file itself:
// ditto does. The other target's walk syncs once.
constexpr Variant kMac = Variant::MacOS;
constexpr Variant kOther = Variant::Other;

INSTANTIATE_TEST_SUITE_P(
    Calls, FailingCalls,
    testing::Values(
        // The sync that makes the new game durable.
        FailingCall{kMac, "SyncOfTheNewGame", "syncfs||2|5", Outcome::Undone, "Input/output error"},
        FailingCall{kOther, "SyncOfTheNewGame", "syncfs||1|5", Outcome::Undone, "Input/output error"},
        // A close can report a write that failed: of the record of what was
        // kept, and of a new file, made without a name, whose descriptor
        // keeps the name of its making ("#..." in its folder).
        FailingCall{kMac, "CloseOfTheRecord", "close|/.tarnholt-kept/record|1|5", Outcome::Undone, "Cannot write "},
        FailingCall{kOther, "CloseOfANewFile", "close|/data/#|1|5", Outcome::Undone, "Cannot write "},
        FailingCall{kOther, "DateOfANewFile", "futimens||1|1", Outcome::Undone, "Operation not permitted"},
        FailingCall{kOther, "ModeOfANewFile", "fchmod||1|1", Outcome::Undone, "Operation not permitted"},
        // The folder ditto unpacked into; the old folder a folder entry
        // clears.
        FailingCall{kMac, "ReadOfAFolder", "readdir|/.tarnholt-staging-|1|5", Outcome::Undone, "Cannot read "},
        FailingCall{kOther, "ReadOfAFolder", "readdir|/Maps|1|5", Outcome::Undone, "Cannot read "},
        // The install's first thread, which writes large files behind,
        // whatever threads the version request and the download made first.
        FailingCall{kOther, "ThreadOfTheWrites", "pthread_create|in the install|1|11", Outcome::Undone,
                    "Resource temporarily unavailable"},
        // The install fails at its sync, and its undo cannot remove a new
        // file, or cannot move the first kept item back.
        FailingCall{kMac, "RemovalInTheUndo", "syncfs||2|5;unlink,unlinkat,remove,rmdir|/Resources/data.bin|1|5",
                    Outcome::NotPutBack, "Cannot remove "},
        FailingCall{kOther, "RemovalInTheUndo", "syncfs||1|5;unlink,unlinkat,remove,rmdir|/data/levels.bin|1|5",
                    Outcome::NotPutBack, "Cannot remove "},
        FailingCall{kMac, "RenameBackInTheUndo", "syncfs||2|5;rename|/.tarnholt-kept/0 -> |1|5", Outcome::NotPutBack,
                    "Cannot move "},
        FailingCall{kOther, "RenameBackInTheUndo", "syncfs||1|5;rename|/.tarnholt-kept/0 -> |1|5",
                    Outcome::NotPutBack, "Cannot move "},
        // The settings' first close is the read at the start; the second, the
        // save that records the new version.
        FailingCall{kMac, "CloseOfTheSettings", "fclose|/settings.bin|2|5", Outcome::SettingsNotSaved,
                    "Cannot save the settings"},
        FailingCall{kOther, "CloseOfTheSettings", "fclose|/settings.bin|2|5", Outcome::SettingsNotSaved,
                    "Cannot save the settings"}),
    [](auto const& info) { return std::string(VariantName(info.param.variant)) + "_" + info.param.name; });
}
