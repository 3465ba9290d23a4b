// Two launchers on one home, with a lock file that cannot be written: one
// updates and the other says so and stops; when no lock can be had at all,
// neither updates, and each says what stands in the way. Never two updates
// at once, one truncating the other's download.

#include "Harness.h"
#include "PrivateMounts.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

using namespace e2e;

namespace {

std::string const kBusy = "An update is already running.\n";

enum class LockFault { ReadOnlyMount, ReadOnlyMode, NoAccess };

struct LockCase {
    char const* name;
    LockFault fault;
    bool lockable; // read-only still locks; no access at all does not
};

class UpdateLock : public testing::TestWithParam<std::tuple<Variant, LockCase>> {
protected:
    Variant variant() const { return std::get<0>(GetParam()); }
    bool macOS() const { return variant() == Variant::MacOS; }
    std::string archiveName() const { return macOS() ? "tarnholt_mac.zip" : "tarnholt_win.zip"; }
    int archiveRequests() const
    {
        return Requests(primary_->log() + secondary_->log(), archiveName());
    }

    Home home_;
    Home contentHome_;
    std::unique_ptr<ContentServer> primary_, secondary_;
    std::optional<Mount> mount_; // after home_: undone first
};

TEST_P(UpdateLock, OneLauncherUpdatesAtMostAndNeverUnlocked)
{
    LockCase const c = std::get<1>(GetParam());
    if (c.fault == LockFault::ReadOnlyMount && !PrivateMountsAvailable())
        GTEST_SKIP() << "no mounts of our own";
    home_.writeSettings(1, !macOS());
    home_.installGame(macOS(), macOS() ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe");
    fs::path const lock = home_.gameFolder() / ".tarnholt-update.lock";
    WriteFile(lock, "", fs::perms::owner_read);
    switch (c.fault) {
    case LockFault::ReadOnlyMount:
        fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
        mount_.emplace(Mount::ReadOnly(lock));
        break;
    case LockFault::ReadOnlyMode:
        break;
    case LockFault::NoAccess:
        fs::permissions(lock, fs::perms::none);
        break;
    }
    fs::path const content = contentHome_.root() / "content";
    WriteFile(content / "version.txt", "2");
    MakeZip(content / archiveName(), NewGame(variant(), home_.started()));
    // Slow, so that the second launcher comes while the first downloads.
    std::vector<std::string> const slow{"--chunk", "4000", "--delay", "0.01"};
    primary_ = std::make_unique<ContentServer>(kPrimaryPort, content, slow);
    secondary_ = std::make_unique<ContentServer>(kSecondaryPort, content, slow);
    WriteFile(home_.root() / "policy", "com.example.TarnholtVexmor.update allow\n");
    std::map<std::string, std::string> const env{{"AUTHORIZATION_POLICY", (home_.root() / "policy").string()}};

    LauncherProcess first(variant(), home_, env, Session::Inherited, FileModes::Enforced);
    LauncherProcess second(variant(), home_, env, Session::Inherited, FileModes::Enforced);
    RunResult const a = first.wait();
    RunResult const b = second.wait();
    EXPECT_EQ(c.lockable ? 0 : 1, a.exitStatus) << a.err;
    EXPECT_EQ(c.lockable ? 0 : 1, b.exitStatus) << b.err;
    std::string const settings = ReadFile(home_.settingsFile());
    if (c.lockable) {
        // One stops before its download; the other updates alone.
        EXPECT_TRUE((a.err == kBusy) != (b.err == kBusy)) << a.err << "---\n" << b.err;
        EXPECT_EQ(1, archiveRequests());
        EXPECT_EQ(std::string("\x00\x02\x00", 3), settings);
        ASSERT_TRUE(WaitForFile(home_.started()));
        EXPECT_EQ(0u, ReadFile(home_.started()).rfind("new ")) << ReadFile(home_.started());
    } else {
        // Not another update: the lock file itself. Each run fails its
        // update the one way, with the installed game started.
        std::string const cannot = "Cannot write " + lock.string() + ": Permission denied\n";
        EXPECT_EQ(cannot, a.err);
        EXPECT_EQ(cannot, b.err);
        EXPECT_EQ(0, archiveRequests());
        EXPECT_EQ(std::string("\x00\x01", 2), settings.substr(0, 2));
        ASSERT_TRUE(WaitForFile(home_.started()));
        EXPECT_EQ(0u, ReadFile(home_.started()).find("installed ")) << ReadFile(home_.started());
    }
}

INSTANTIATE_TEST_SUITE_P(
    LockFiles, UpdateLock,
    testing::Combine(testing::Values(Variant::MacOS, Variant::Other),
                     testing::Values(LockCase{"ReadOnlyBindMount", LockFault::ReadOnlyMount, true},
                                     LockCase{"Mode0444", LockFault::ReadOnlyMode, true},
                                     LockCase{"NoAccess", LockFault::NoAccess, false})),
    [](auto const& info) {
        return std::string(VariantName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

}
