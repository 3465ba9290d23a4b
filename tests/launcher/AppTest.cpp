/*
 * Checks how App saves and loads its three-byte settings file inside a temporary home. It covers
 * the exact bytes written for a version and admin flag, sign-extended read-back of sixteen version
 * bits, in-place overwrite of longer files, zero-filled short files, and loading with missing game
 * or settings folders. Other cases put a folder, a FIFO or a dangling link in the settings file's
 * place and check the messages a recording presenter receives. The last cases cover the app file
 * and app names App derives.
 */
#include "App.h"
#include "BuildTarget.h"
#include "Presenter.h"
#include "RecordingPresenter.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarnholt;
using namespace launchertest;

namespace {

class AppTest : public testing::Test {
protected:
    // Declared before app_, so the temporary home exists before the App is created and is
    // destroyed after it.
    TempHome home_;
    fw::Ref<App> app_ = fw::New<App>();
};

struct RoundTrip {
    int32_t version;
    bool admin;
    std::string bytes;
    int32_t readBack;
};

class SettingsRoundTrip : public AppTest, public testing::WithParamInterface<RoundTrip> {};

// The expected bytes hold the version's low sixteen bits, high byte first, then the admin byte,
// and reading sign-extends them. 32768 is written as 0x80 0x00 and reads back as -32768, while
// 65543 keeps only 0x0007 and reads back as 7.
TEST_P(SettingsRoundTrip, KeepsSixteenBitsOfTheVersion)
{
    RoundTrip const& c = GetParam();
    // The game folder is created first because loading without it gives -1, as a later case shows.
    std::filesystem::create_directories(home_.gameFolder());
    app_->currentVersion = c.version;
    app_->isRunningAsAdmin = c.admin;
    app_->saveSettings();
    EXPECT_EQ(c.bytes, ReadFile(home_.settingsFile()));

    // A second App reads what the first saved, so nothing carries over in memory.
    auto other = fw::New<App>();
    other->loadSettings();
    EXPECT_EQ(c.readBack, other->currentVersion);
    EXPECT_EQ(c.admin, other->isRunningAsAdmin);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsRoundTrip,
    testing::Values(RoundTrip{-1, false, std::string("\xFF\xFF\x00", 3), -1},
                    RoundTrip{32768, true, std::string("\x80\x00\x01", 3), -32768},
                    RoundTrip{12, false, std::string("\x00\x0C\x00", 3), 12},
                    RoundTrip{65536 + 7, false, std::string("\x00\x07\x00", 3), 7}));

TEST_F(AppTest, SavingOverALongerFileKeepsItsTail)
{
    // The three settings bytes are overwritten in place and the file is not truncated, so the four
    // bytes after them survive.
    WriteBytes(home_.settingsFile(), std::string("\x00\x01\x00tail", 7));
    app_->currentVersion = 2;
    app_->isRunningAsAdmin = true;
    app_->saveSettings();
    EXPECT_EQ(std::string("\x00\x02\x01tail", 7), ReadFile(home_.settingsFile()));
}

TEST_F(AppTest, SavingWithoutTheSettingsFolderCreatesIt)
{
    app_->currentVersion = 4;
    app_->saveSettings();
    EXPECT_EQ(std::string("\x00\x04\x00", 3), ReadFile(home_.settingsFile()));
}

TEST_F(AppTest, LoadingWithoutTheGameFolderGivesMinusOneWhateverTheFileHolds)
{
    // The admin byte is still read (true) though the version is forced to -1, and loading does not
    // create the game folder.
    WriteBytes(home_.settingsFile(), std::string("\x00\x09\x01", 3));
    app_->loadSettings();
    EXPECT_EQ(-1, app_->currentVersion);
    EXPECT_TRUE(app_->isRunningAsAdmin);
    EXPECT_FALSE(std::filesystem::exists(home_.gameFolder()));
}

TEST_F(AppTest, LoadingWithAGameFolderButNoSettingsKeepsZero)
{
    std::filesystem::create_directories(home_.gameFolder());
    app_->loadSettings();
    // Loading leaves the default zero version and creates the settings folder.
    EXPECT_EQ(0, app_->currentVersion);
    EXPECT_FALSE(app_->isRunningAsAdmin);
    EXPECT_TRUE(std::filesystem::is_directory(home_.settingsFolder()));
}

struct ShortFile {
    std::string bytes;
    int32_t version;
    bool admin;
};

class ShortSettingsFile : public AppTest, public testing::WithParamInterface<ShortFile> {};

// A full disk while the file was written leaves it short: what is missing
// reads as zero, so the run goes on and the next save heals the file.
TEST_P(ShortSettingsFile, ReadsWhatIsMissingAsZero)
{
    ShortFile const& c = GetParam();
    std::filesystem::create_directories(home_.gameFolder());
    // Non-zero starting values show that missing bytes are set to zero rather than left as they
    // were.
    app_->currentVersion = 99;
    app_->isRunningAsAdmin = true;
    WriteBytes(home_.settingsFile(), c.bytes);
    app_->loadSettings();
    EXPECT_EQ(c.version, app_->currentVersion);
    EXPECT_EQ(c.admin, app_->isRunningAsAdmin);
}

// "\x01" holds only the high version byte, so the version is 0x01 0x00 = 256, and the missing
// admin byte reads false.
INSTANTIATE_TEST_SUITE_P(Cases, ShortSettingsFile,
    testing::Values(ShortFile{"", 0, false}, ShortFile{"\x01", 256, false},
                    ShortFile{std::string("\x00\x05", 2), 5, false}));

struct Unreadable {
    char const* name;
    void (*make)(fs::path const& settings);
    char const* reason; // the system's, after the path
};

class UnreadableSettings : public AppTest, public testing::WithParamInterface<Unreadable> {
protected:
    // Ownership of the presenter moves to SetPresenter, so only a raw pointer is kept to read what
    // it was shown; TearDown puts a terminal presenter back for later tests.
    void SetUp() override
    {
        auto p = std::make_unique<RecordingPresenter>();
        presenter_ = p.get();
        fw::SetPresenter(std::move(p));
    }
    void TearDown() override { fw::SetPresenter(fw::MakeTerminalPresenter()); }
    RecordingPresenter* presenter_ = nullptr;
};

// Something in the settings file's place that holds no settings: the run is
// told and goes on as on a first run. It is never written either (a FIFO
// would hold the run until a reader came), and saving says so once.
TEST_P(UnreadableSettings, ReadAsMissingAndSavingIsReportedOnce)
{
    std::filesystem::create_directories(home_.gameFolder());
    std::filesystem::create_directories(home_.settingsFolder());
    GetParam().make(home_.settingsFile());
    std::string const path = home_.settingsFile().string();

    app_->loadSettings();
    // Each shown message ends in "|", so the expected text lists the messages in order.
    EXPECT_EQ("Cannot read the settings: " + path + "|", presenter_->shown);
    EXPECT_EQ(0, app_->currentVersion);
    EXPECT_FALSE(app_->isRunningAsAdmin);

    app_->isRunningAsAdmin = true;
    app_->saveSettings();
    EXPECT_FALSE(app_->settingsSaved());
    // The second save adds no message, so a failing save is reported only once.
    app_->saveSettings();
    EXPECT_EQ("Cannot read the settings: " + path + "|Cannot save the settings: " + path + ": " + GetParam().reason +
                  "|",
              presenter_->shown);
    // symlink_status inspects the dangling link itself rather than its missing target, so the
    // check sees that no regular file replaced the item.
    std::filesystem::file_status const st = std::filesystem::symlink_status(home_.settingsFile());
    EXPECT_NE(std::filesystem::file_type::regular, st.type());
}

// The lambda turns each case's name into the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Cases, UnreadableSettings, testing::Values(
    Unreadable{"Folder", [](fs::path const& p) { std::filesystem::create_directory(p); }, "Is a directory"},
    Unreadable{"Fifo", [](fs::path const& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0600)); }, "Invalid argument"},
    Unreadable{"DanglingLink", [](fs::path const& p) { std::filesystem::create_symlink("nowhere", p); },
               "No such file or directory"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(AppTest, GetAppFileCreatesTheGameFolderButNotTheItem)
{
    auto f = app_->getAppFile("anything");
    EXPECT_TRUE(std::filesystem::is_directory(home_.gameFolder()));
    ASSERT_TRUE(f);
    // The returned file points into the game folder, but nothing is created for it.
    EXPECT_FALSE(f->Exists());
    EXPECT_EQ((home_.gameFolder() / "anything").string(), f->path());
}

TEST_F(AppTest, GetAppNamePerTarget)
{
    // kTargetMacOS picks between the bundle and executable names; passing true adds a space before
    // the extension.
    if (kTargetMacOS) {
        EXPECT_EQ("Tarnholt - Vexmor.app", app_->getAppName(false).str());
        EXPECT_EQ("Tarnholt - Vexmor .app", app_->getAppName(true).str());
    } else {
        EXPECT_EQ("Tarnholt Vexmor.exe", app_->getAppName(false).str());
        EXPECT_EQ("Tarnholt Vexmor .exe", app_->getAppName(true).str());
    }
}

}
