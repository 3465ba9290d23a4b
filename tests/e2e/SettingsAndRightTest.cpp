// The settings file and the update right over whole runs, against the real
// launchers: the other target's right is used by a run it starts again, a
// refused right is asked for again next time, settings that cannot be
// written do not make it start itself for ever, and settings that cannot be
// read end the run with the installed game started and nothing downloaded.

#include "Harness.h"
#include "PrivateMounts.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

using namespace e2e;

namespace {

enum class Settings { Recorded, Folder, Fifo, FolderAndNoGame };

struct Case {
    char const* name;
    Variant variant;
    char const* rule; // the policy's answer, the same for every run
    Settings settings;
    bool readOnlySettingsFolder;
    int runs; // launches by the user, one after the other
    // What each run shows ("@" stands for the settings file's path).
    std::string err;
    int exitStatus; // of each run
    char const* started; // which game the runs started: "new ", "installed ", "" none
    std::optional<std::string> settingsBytes; // when the settings are a file
    size_t relaunches;  // over all runs
    int versionRequests;
    int archiveRequests;
};

void PrintTo(Case const& c, std::ostream* os) { *os << c.name; }

std::string const kRecorded1("\x00\x01\x00", 3);
std::string const kRecorded2("\x00\x02\x00", 3);
std::string const kUnreadable = "Cannot read the settings: @\n";

class SettingsAndRight : public testing::TestWithParam<Case> {
protected:
    bool macOS() const { return GetParam().variant == Variant::MacOS; }

    void SetUp() override
    {
        Case const& c = GetParam();
        if (c.readOnlySettingsFolder && !PrivateMountsAvailable())
            GTEST_SKIP() << "no mounts of our own here";
        // Installed and recorded: version 1, admin flag not set.
        home_.writeSettings(1, false);
        home_.installGame(macOS(), macOS() ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe");
        fs::path const settings = home_.settingsFile();
        if (c.settings != Settings::Recorded)
            fs::remove(settings);
        if (c.settings == Settings::Folder || c.settings == Settings::FolderAndNoGame)
            fs::create_directory(settings);
        if (c.settings == Settings::FolderAndNoGame)
            fs::remove_all(home_.gameFolder());
        if (c.settings == Settings::Fifo) {
            ASSERT_EQ(0, ::mkfifo(settings.c_str(), 0600));
        }
        if (c.readOnlySettingsFolder)
            mount_.emplace(Mount::ReadOnly(settings.parent_path()));

        WriteFile(home_.root() / "policy", std::string("com.example.TarnholtVexmor.update ") + c.rule + "\n");
        WriteFile(content_ / "version.txt", "2");
        MakeZip(content_ / (macOS() ? "tarnholt_mac.zip" : "tarnholt_win.zip"),
                NewGame(c.variant, home_.started()));
        primary_ = std::make_unique<ContentServer>(kPrimaryPort, content_);
        secondary_ = std::make_unique<ContentServer>(kSecondaryPort, content_);
    }

    int requests(std::string const& file) const
    {
        return Requests(primary_->log() + secondary_->log(), file);
    }

    Home home_;
    Home contentHome_;
    fs::path content_ = contentHome_.root() / "content";
    std::unique_ptr<ContentServer> primary_, secondary_;
    std::optional<Mount> mount_;
};

TEST_P(SettingsAndRight, Runs)
{
    Case const& c = GetParam();
    std::string expectedErr = c.err;
    for (size_t at; (at = expectedErr.find('@')) != std::string::npos;)
        expectedErr.replace(at, 1, home_.settingsFile().string());

    size_t relaunches = 0;
    for (int run = 1; run <= c.runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        RunResult r = RunLauncher(c.variant, home_, {{"AUTHORIZATION_POLICY", (home_.root() / "policy").string()}},
                                  Session::New);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(c.exitStatus, r.exitStatus) << r.err;
        EXPECT_EQ(expectedErr, r.err);
        for (int status : r.relaunched) {
            EXPECT_EQ(0, status) << r.err;
        }
        relaunches += r.relaunched.size();
    }

    if (c.settings == Settings::FolderAndNoGame) {
        EXPECT_FALSE(fs::exists(home_.gameFolder()));
    }
    EXPECT_EQ(c.relaunches, relaunches);
    EXPECT_EQ(c.versionRequests, requests("version.txt"));
    EXPECT_EQ(c.archiveRequests, requests(macOS() ? "tarnholt_mac.zip" : "tarnholt_win.zip"));
    if (c.settingsBytes) {
        EXPECT_EQ(*c.settingsBytes, ReadFile(home_.settingsFile()));
    }
    if (*c.started) {
        ASSERT_TRUE(WaitForFile(home_.started()));
        EXPECT_EQ(0u, ReadFile(home_.started()).find(c.started)) << ReadFile(home_.started());
    } else {
        EXPECT_FALSE(fs::exists(home_.started()));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsAndRight, testing::Values(
    // One launch: the granted run starts again, and that run updates.
    Case{"OtherAllowedOnAFirstRun", Variant::Other, "allow", Settings::Recorded, false, 1,
         "", 0, "new ", kRecorded2, 1, 2, 1},
    // A refusal records nothing, so the next run asks once more.
    Case{"OtherDeniedAsksAgain", Variant::Other, "deny", Settings::Recorded, false, 2,
         "Error: -60005\n", 0, "", kRecorded1, 0, 2, 0},
    Case{"OtherCancelledAsksAgain", Variant::Other, "cancel", Settings::Recorded, false, 2,
         "", 0, "", kRecorded1, 0, 2, 0},
    // The flag cannot be recorded: the granted run updates itself.
    Case{"OtherReadOnlySettingsFolder", Variant::Other, "allow", Settings::Recorded, true, 1,
         "Cannot save the settings: @: Read-only file system\n", 0, "new ", kRecorded1, 0, 1, 1},
    // Said on every launch, and the installed game starts as it is: no
    // version request, no download, no update right, nothing written.
    Case{"MacOSFolderInPlaceOfTheSettings", Variant::MacOS, "allow", Settings::Folder, false, 2,
         kUnreadable, 1, "installed ", std::nullopt, 0, 0, 0},
    Case{"OtherFolderInPlaceOfTheSettings", Variant::Other, "allow", Settings::Folder, false, 2,
         kUnreadable, 1, "installed ", std::nullopt, 0, 0, 0},
    // No game to start: only the message, and nothing is created.
    Case{"MacOSFolderInPlaceOfTheSettingsAndNoGame", Variant::MacOS, "allow", Settings::FolderAndNoGame, false, 1,
         kUnreadable, 1, "", std::nullopt, 0, 0, 0},
    Case{"OtherFolderInPlaceOfTheSettingsAndNoGame", Variant::Other, "allow", Settings::FolderAndNoGame, false, 1,
         kUnreadable, 1, "", std::nullopt, 0, 0, 0},
    Case{"MacOSFifoInPlaceOfTheSettings", Variant::MacOS, "allow", Settings::Fifo, false, 1,
         kUnreadable, 1, "installed ", std::nullopt, 0, 0, 0},
    Case{"OtherFifoInPlaceOfTheSettings", Variant::Other, "allow", Settings::Fifo, false, 1,
         kUnreadable, 1, "installed ", std::nullopt, 0, 0, 0}),
    [](auto const& info) { return std::string(info.param.name); });

}
