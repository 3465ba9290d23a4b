// Starting the game, checked on every road that starts it, against the real
// launchers: a game that cannot start is said and the run ends with 1; a
// game that starts gets a clean start (no ignored or blocked signals of
// ours); a bundle's program is the one its Info.plist names; links are
// followed, and a linked bundle is updated without writing through it.

#include "Harness.h"
#include "PrivateMounts.h"
#include "Terminal.h"
#include "support/FolderTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace e2e;

namespace {

using testsupport::Snapshot;
using testsupport::Tree;

std::string const kNotInstalled = "The update could not be installed.";

struct GameStartFixture {
    explicit GameStartFixture(Variant v) : variant_(v) {}

    bool macOS() const { return variant_ == Variant::MacOS; }
    std::string gameName() const { return macOS() ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe"; }
    std::string archiveName() const { return macOS() ? "tarnholt_mac.zip" : "tarnholt_win.zip"; }
    // The installed game's program.
    fs::path program() const
    {
        return home_.gameFolder() / (macOS() ? gameName() + "/Contents/MacOS/Tarnholt - Vexmor" : gameName());
    }

    // Version 1 installed and recorded; the other target's admin flag set,
    // so that an update needs no request.
    void installOld()
    {
        home_.writeSettings(1, !macOS());
        home_.installGame(macOS(), gameName());
    }
    // The servers announce `version`; the archive holds `entries`.
    void serve(char const* version, std::vector<ZipEntry> const& entries = {})
    {
        WriteFile(content_ / "version.txt", version);
        if (!entries.empty())
            MakeZip(content_ / archiveName(), entries);
        else
            WriteFile(content_ / archiveName(), "not an archive");
        primary_ = std::make_unique<ContentServer>(kPrimaryPort, content_);
        secondary_ = std::make_unique<ContentServer>(kSecondaryPort, content_);
    }
    std::map<std::string, std::string> env() const
    {
        WriteFile(home_.root() / "policy", "com.example.TarnholtVexmor.update allow\n");
        return {{"AUTHORIZATION_POLICY", (home_.root() / "policy").string()}};
    }
    int archiveRequests() const { return Requests(primary_->log() + secondary_->log(), archiveName()); }
    std::string settings() const { return ReadFile(home_.settingsFile()); }
    static std::string recorded(int16_t v, bool admin = false)
    {
        return std::string{char(v >> 8), char(v & 0xFF), char(admin ? 1 : 0)};
    }
    std::string started() const { return fs::exists(home_.started()) ? ReadFile(home_.started()) : ""; }
    // The player moved the installed game to another disk and left a link
    // in its place.
    fs::path linkToOtherDisk()
    {
        fs::path const moved = contentHome_.root() / "other-disk" / gameName();
        fs::create_directories(moved.parent_path());
        fs::rename(home_.gameFolder() / gameName(), moved);
        fs::create_symlink(moved, home_.gameFolder() / gameName());
        return moved;
    }

    Variant variant_;
    Home home_;
    Home contentHome_;
    fs::path content_ = contentHome_.root() / "content";
    std::unique_ptr<ContentServer> primary_, secondary_;
    std::optional<Mount> mount_; // undone before the homes go
};

// --- The version is current: the installed game starts, checked.

struct CurrentCase {
    char const* name;
    Variant variant;
    std::function<void(GameStartFixture&)> arrange;
    int exitStatus;
    std::string err; // "@" stands for the installed game's program
    char const* started; // what the started game records first; "" none
    // The game records its signal state: nothing of ours ignored or blocked.
    bool cleanStart = false;
};

void PrintTo(CurrentCase const& c, std::ostream* os) { *os << c.name; }

class CurrentGame : public GameStartFixture, public testing::TestWithParam<CurrentCase> {
public:
    CurrentGame() : GameStartFixture(GetParam().variant) {}
};

TEST_P(CurrentGame, StartsItOrSaysWhyNot)
{
    CurrentCase const& c = GetParam();
    installOld();
    c.arrange(*this);
    serve("1");
    RunResult const r = RunLauncher(variant_, home_);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(c.exitStatus, r.exitStatus) << r.err;
    std::string err = c.err;
    if (size_t const at = err.find('@'); at != std::string::npos)
        err.replace(at, 1, program().string());
    EXPECT_EQ(err, r.err);
    if (*c.started) {
        ASSERT_TRUE(WaitForFile(home_.started()));
        EXPECT_EQ(0u, started().find(c.started)) << started();
    } else {
        EXPECT_FALSE(fs::exists(home_.started())) << started();
    }
    if (c.cleanStart) {
        // Ctrl+C stops the game, and a closed pipe ends it as any program.
        EXPECT_NE(std::string::npos, started().find("SigIgn: 0000000000000000\n")) << started();
        EXPECT_NE(std::string::npos, started().find("SigBlk: 0000000000000000\n")) << started();
    }
    EXPECT_EQ(0, archiveRequests());
}

void Mode0644(fs::path const& program)
{
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
}

// A game that writes, whole, where it was started from and its own signal
// state: what it ignores and what it blocks.
void RecordsItsSignals(GameStartFixture& f)
{
    fs::path const marker = f.home_.started();
    // Read by the shell itself: a command it starts would see the shell's
    // mask while the shell blocks signals around starting it.
    WriteFile(f.program(),
              "#!/bin/sh\n{ echo \"installed $0\"\n"
              "  while read -r k v; do case $k in SigBlk:|SigIgn:) echo \"$k $v\";; esac; done < /proc/$$/status\n"
              "} > '" + marker.string() + ".tmp'\nmv '" + marker.string() + ".tmp' '" + marker.string() + "'\n",
              fs::perms::owner_all);
}

// The bundle only under the name with the blank, its program named by its
// Info.plist and by nothing else.
void BlankNameBundle(GameStartFixture& f)
{
    fs::path const game = f.home_.gameFolder();
    fs::path const blank = game / "Tarnholt - Vexmor .app";
    fs::rename(game / "Tarnholt - Vexmor.app", blank);
    fs::rename(blank / "Contents/MacOS/Tarnholt - Vexmor", blank / "Contents/MacOS/Vexmor Game");
    WriteFile(blank / "Contents/Info.plist", InfoPlist("Vexmor Game"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CurrentGame, testing::Values(
    // An archive made without Unix modes installs the game as 0644.
    CurrentCase{"MacOSGameNotExecutable", Variant::MacOS, [](GameStartFixture& f) { Mode0644(f.program()); }, 1,
                "Cannot start the game: @: Permission denied\n", ""},
    CurrentCase{"OtherGameNotExecutable", Variant::Other, [](GameStartFixture& f) { Mode0644(f.program()); }, 1,
                "Cannot start the game: @: Permission denied\n", ""},
    CurrentCase{"MacOSBundleWithoutItsProgram", Variant::MacOS, [](GameStartFixture& f) { fs::remove(f.program()); },
                1, "Cannot start the game: @: No such file or directory\n", ""},
    CurrentCase{"MacOSGetsACleanStart", Variant::MacOS, RecordsItsSignals, 0, "", "installed ", true},
    CurrentCase{"OtherGetsACleanStart", Variant::Other, RecordsItsSignals, 0, "", "installed ", true},
    CurrentCase{"MacOSBundleUnderTheBlankNameNamesItsProgram", Variant::MacOS, BlankNameBundle, 0, "", "installed "},
    CurrentCase{"MacOSLinkedBundle", Variant::MacOS, [](GameStartFixture& f) { f.linkToOtherDisk(); }, 0, "",
                "installed "}),
    [](auto const& info) { return std::string(info.param.name); });

// --- The other roads that start the game: after an install, and after a
// failed one. A game that cannot start ends the run with 1 on each.

enum class Road { AfterAnInstall, AfterAFailedInstall };

class UnstartableGame : public GameStartFixture, public testing::TestWithParam<std::tuple<Variant, Road>> {
public:
    UnstartableGame() : GameStartFixture(std::get<0>(GetParam())) {}
};

TEST_P(UnstartableGame, IsSaidAndTheRunEndsWithOne)
{
    Road const road = std::get<1>(GetParam());
    installOld();
    if (road == Road::AfterAnInstall) {
        // The new game's program came without its mode.
        std::vector<ZipEntry> entries = NewGame(variant_, home_.started());
        for (ZipEntry& e : entries)
            if (e.mode == 0755)
                e.mode = 0644;
        serve("2", entries);
    } else {
        Mode0644(program());
        serve("2");
    }
    RunResult const r = RunLauncher(variant_, home_, env());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(1, r.exitStatus) << r.err;
    std::string const cannot = "Cannot start the game: " + program().string() + ": Permission denied\n";
    if (road == Road::AfterAnInstall) {
        EXPECT_EQ(cannot, r.err);
        EXPECT_EQ(recorded(2), settings());
    } else {
        EXPECT_EQ(0u, r.err.find(kNotInstalled)) << r.err;
        EXPECT_TRUE(r.err.ends_with(cannot)) << r.err;
        EXPECT_EQ(recorded(1), settings());
    }
    EXPECT_FALSE(fs::exists(home_.started())) << started();
}

INSTANTIATE_TEST_SUITE_P(Roads, UnstartableGame,
    testing::Combine(testing::Values(Variant::MacOS, Variant::Other),
                     testing::Values(Road::AfterAnInstall, Road::AfterAFailedInstall)),
    [](auto const& info) {
        return std::string(VariantName(std::get<0>(info.param))) +
               (std::get<1>(info.param) == Road::AfterAnInstall ? "_AfterAnInstall" : "_AfterAFailedInstall");
    });

// --- A game folder that cannot be written is said as such, not as another
// update: the update fails the one way, and the installed game starts.

class ReadOnlyGameFolder : public GameStartFixture, public testing::TestWithParam<Variant> {
public:
    ReadOnlyGameFolder() : GameStartFixture(GetParam()) {}
};

TEST_P(ReadOnlyGameFolder, IsSaidAndTheInstalledGameStarts)
{
    if (!PrivateMountsAvailable())
        GTEST_SKIP() << "no mounts of our own here";
    installOld();
    serve("2", NewGame(variant_, home_.started()));
    mount_.emplace(Mount::ReadOnly(home_.gameFolder()));
    RunResult const r = RunLauncher(variant_, home_, env());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(1, r.exitStatus) << r.err;
    EXPECT_EQ("Cannot write " + (home_.gameFolder() / ".tarnholt-update.lock").string() + ": Read-only file system\n",
              r.err);
    EXPECT_EQ(0, archiveRequests());
    EXPECT_EQ(recorded(1, !macOS()), settings());
    ASSERT_TRUE(WaitForFile(home_.started()));
    EXPECT_EQ(0u, started().find("installed ")) << started();
}

INSTANTIATE_TEST_SUITE_P(Variants, ReadOnlyGameFolder, testing::Values(Variant::MacOS, Variant::Other),
                         [](auto const& info) { return std::string(VariantName(info.param)); });

// --- A game bundle that is a link (the game kept on another disk) is
// updated: the link goes aside like any replaced bundle, the new bundle
// takes its place, and nothing is written through it.

class LinkedBundle : public GameStartFixture, public testing::Test {
public:
    LinkedBundle() : GameStartFixture(Variant::MacOS) {}
};

TEST_F(LinkedBundle, IsReplacedByTheNewBundleAndWhatItPointsToStays)
{
    installOld();
    WriteFile(home_.gameFolder() / gameName() / "Contents/Resources/old.bin", "old");
    fs::path const moved = linkToOtherDisk();
    Tree const otherDisk = Snapshot(moved);
    serve("2", NewGame(variant_, home_.started()));
    RunResult const r = RunLauncher(variant_, home_, env());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitStatus) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(recorded(2), settings());
    ASSERT_TRUE(WaitForFile(home_.started()));
    EXPECT_EQ("new " + program().string() + "\n", started());
    fs::path const bundle = home_.gameFolder() / gameName();
    EXPECT_FALSE(fs::is_symlink(bundle));
    EXPECT_TRUE(fs::is_directory(bundle));
    EXPECT_FALSE(fs::exists(bundle / "Contents/Resources/old.bin"));
    EXPECT_TRUE(otherDisk == Snapshot(moved)) << "written through the link";
}

// --- The other target's admin flag is recorded only once the right is
// granted: a launcher killed while the request waits leaves the next run
// asking again.

TEST(AdminFlag, ARunKilledWhileTheRequestWaitsLeavesTheNextRunAsking)
{
    Home home;
    Home contentHome;
    fs::path const content = contentHome.root() / "content";
    home.writeSettings(1, false);
    home.installGame(false, "Tarnholt Vexmor.exe");
    WriteFile(content / "version.txt", "2");
    MakeZip(content / "tarnholt_win.zip", NewGame(Variant::Other, home.started()));
    ContentServer primary(kPrimaryPort, content), secondary(kSecondaryPort, content);
    // The user is asked on the terminal, and nobody answers.
    WriteFile(home.root() / "policy", "com.example.TarnholtVexmor.update authenticate\n");
    std::map<std::string, std::string> const env{{"AUTHORIZATION_POLICY", (home.root() / "policy").string()}};
    auto const asked = [](std::string const& shown) { return shown.find("[yes/no]") != std::string::npos; };

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Killed as it goes out of scope: a window closed by force, a logout.
        LauncherOnTerminal launcher(Variant::Other, home, env, 80);
        ASSERT_TRUE(launcher.readUntil(asked, std::chrono::seconds(20))) << launcher.shown();
    }
    EXPECT_EQ(std::string("\x00\x01\x00", 3), ReadFile(home.settingsFile()));
    EXPECT_EQ(0, Requests(primary.log() + secondary.log(), "tarnholt_win.zip"));
}

}
