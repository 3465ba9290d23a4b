/*
 * Drives the update window directly, without a network. It covers the progress bar's arithmetic,
 * the controls and timers its design builds, the bytes of each design stream and saving settings
 * on close. It also covers a failed install when the archive is missing, and the path and delete
 * helpers on real folders. The fixture registers a fresh App as the application and unregisters it
 * after closing all windows.
 */
#include "App.h"
#include "EventLoop.h"
#include "Presenter.h"
#include "RecordingPresenter.h"
#include "TempHome.h"
#include "UpdateWin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace tarnholt;
using namespace launchertest;

namespace {

class UpdateWinTest : public testing::Test {
protected:
    // Members are built before SetUp runs, so home_ already points the XDG folders into the
    // temporary home when app_ is registered.
    void SetUp() override { app_->registerAsApplication(); }
    void TearDown() override
    {
        fw::CloseAllWindows();
        fw::UnregisterApplication();
    }

    TempHome home_;
    fw::Ref<App> app_ = fw::New<App>();
};

// Sentinel for a case where progress must leave the bar untouched; no real expected value equals
// it.
constexpr int32_t kStays = INT32_MIN;

struct Progress {
    int32_t received;
    int32_t total;
    int32_t expected; // kStays: the bar stays where it was
};

class ProgressArithmetic : public UpdateWinTest, public testing::WithParamInterface<Progress> {};

TEST_P(ProgressArithmetic, SetsTheBarToTheShareOfItsMaximum)
{
    fw::Ref<UpdateWin> w = fw::New<UpdateWin>();
    w->Constructor();
    fw::Ref<fw::ProgressBar> bar = w->ProgressBar1();
    ASSERT_TRUE(bar);
    ASSERT_EQ(1000, bar->Maximum());
    // The bar is preset to 77 so that a kStays case can tell an untouched bar from one set to 0.
    bar->setValue(77);
    w->httpsocket1_ReceiveProgress(nullptr, GetParam().received, GetParam().total, fw::String());
    EXPECT_EQ(GetParam().expected == kStays ? 77 : GetParam().expected, bar->Value());
    w->Close();
}

// The expected values match received divided by total first, then scaled by the maximum 1000 and
// truncated: 512/1024 gives 500, 1/3 gives 333, 1500/1000 gives 1500, past the maximum, and 10/-1
// gives -10000. A zero total leaves the bar as it was.
INSTANTIATE_TEST_SUITE_P(Cases, ProgressArithmetic,
    testing::Values(Progress{512, 1024, 500}, Progress{1000, 1000, 1000}, Progress{0, 1000, 0},
                    Progress{1500, 1000, 1500}, Progress{1, 3, 333},
                    // Quotient first: received x maximum would overflow here.
                    Progress{2000000000, 2000000000, 1000},
                    // No length: not finite, the bar stays.
                    Progress{10, 0, kStays}, Progress{0, 0, kStays}, Progress{10, -1, -10000}));

TEST_F(UpdateWinTest, ProgressWithoutABarIsDropped)
{
    fw::Ref<UpdateWin> w = fw::New<UpdateWin>(); // no controls
    EXPECT_NO_THROW(w->httpsocket1_ReceiveProgress(nullptr, 1, 2, fw::String()));
}

TEST_F(UpdateWinTest, TheDesignBuildsFiveControlsAndArmsTheTimers)
{
    fw::Ref<UpdateWin> w = fw::New<UpdateWin>();
    w->Constructor();
    EXPECT_EQ("Updating Tarnholt: Vexmor", w->Title().str());
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(5u, w->controls().size());
    EXPECT_EQ("Download Update", w->StaticText1()->Text().str());
    EXPECT_EQ(INT32_MIN, w->StaticText1()->index_);
    EXPECT_EQ(80, w->httpsocket1()->port_);
    EXPECT_EQ(1, w->Timer1()->Mode());
    EXPECT_EQ(500, w->Timer1()->Period());
    EXPECT_EQ(2, w->Timer2()->Mode());
    EXPECT_EQ(1000, w->Timer2()->Period());
    // A tick before the download completed changes nothing.
    w->Timer2_Action(w->Timer2().get());
    EXPECT_EQ(2, w->Timer2()->Mode());
    w->Close();
}

TEST(UpdateWinDesign, StreamsCarryTheDesignNamesAndValuesByteForByte)
{
    using namespace std::string_literals;
    // The s suffix makes std::string literals that keep their embedded zero bytes, which a plain
    // char array would cut at the first zero.
    EXPECT_EQ("Address \0\0\0\0httpProxyAddress \0\0\0\0httpProxyPort \0\0\0\0Port \0\0\0\x50yield \0"s,
              UpdateWin::httpsocket1Design().str());
    EXPECT_EQ("Mode \0\0\0\x01Period \0\0\x01\xF4"s, UpdateWin::Timer1Design().str());
    EXPECT_EQ("Mode \0\0\0\x02Period \0\0\x03\xE8"s, UpdateWin::Timer2Design().str());
    std::string const label = UpdateWin::StaticText1Design().str();
    EXPECT_EQ(0u, label.find("Name \0\0\0\x0bStaticText1Index \x80\0\0\0Left \0\0\0\x14Top \0\0\0\x0e"s));
    EXPECT_NE(std::string::npos, label.find("Text \0\0\0\x0f" "Download Update"s));
    EXPECT_NE(std::string::npos, label.find("Multiline \0"s));
    std::string const bar = UpdateWin::ProgressBar1Design().str();
    EXPECT_NE(std::string::npos, bar.find("Top \0\0\0\x35"s));
    EXPECT_NE(std::string::npos, bar.find("Maximum \0\0\x03\xE8InitialParent \0\0\0\0"s));
    // The stream must end with the InitialParent field: its 14-character name plus four zero bytes
    // make 18, so nothing follows it.
    EXPECT_EQ(bar.size(), bar.find("InitialParent \0\0\0\0"s) + 18);
}

TEST_F(UpdateWinTest, ClosingSavesTheSettingsWithTheAdminFlagCleared)
{
    fw::Ref<UpdateWin> w = fw::New<UpdateWin>();
    w->Constructor();
    app_->currentVersion = 3;
    app_->isRunningAsAdmin = true;
    w->Close();
    EXPECT_FALSE(app_->isRunningAsAdmin);
    // The settings file is compared as three raw bytes, with the length given because they include
    // zeros.
    EXPECT_EQ(std::string("\x00\x03\x00", 3), ReadFile(home_.settingsFile()));
}

// The downloaded archive gone before its install (a clean-up of the cache)
// fails the update as any failed install does: said, nothing recorded,
// exit status 1; the window is not left open with nothing to do.
TEST_F(UpdateWinTest, AMissingArchiveFailsTheUpdateTheOneWay)
{
    auto p = std::make_unique<RecordingPresenter>();
    RecordingPresenter* presenter = p.get();
    // The recorder replaces the presenter so the message box text can be read back. The terminal
    // presenter is restored at the end, and the loop is reset before and after, so the quit asked
    // for here does not reach later tests.
    fw::SetPresenter(std::move(p));
    fw::EventLoop::instance().reset();
    app_->currentVersion = 1;
    app_->newVersion = 2;
    fw::Ref<UpdateWin> w = fw::New<UpdateWin>();
    w->Constructor();
    w->unzip(fw::New<fw::FolderItem>((home_.gameFolder() / "updatedata.zip").string()).get());
    EXPECT_TRUE(fw::EventLoop::instance().quitting());
    EXPECT_EQ(1, fw::EventLoop::instance().exitStatus());
    EXPECT_EQ("The update could not be installed.\nZip file not found.|", presenter->shown);
    EXPECT_EQ(1, app_->currentVersion);
    fw::SetPresenter(fw::MakeTerminalPresenter());
    fw::EventLoop::instance().reset();
}

struct PathCase {
    char const* path;
    char const* result;               // relative to the base
    std::vector<char const*> created; // folders that exist afterwards
};

class GetPath : public UpdateWinTest, public testing::WithParamInterface<PathCase> {};

TEST_P(GetPath, ResolvesBelowTheBaseCreatingTheFoldersOnTheWay)
{
    fs::path base = home_.root() / "base";
    fw::Ref<UpdateWin> w = fw::New<UpdateWin>();
    fw::Ref<fw::FolderItem> r = w->getpath(fw::New<fw::FolderItem>(base.string()).get(), GetParam().path);
    ASSERT_TRUE(r);
    // An empty result names the base itself, as for "" and "/"; normalising both sides lexically
    // ignores doubled and trailing separators.
    fs::path expected = *GetParam().result ? base / GetParam().result : base;
    EXPECT_EQ(expected.lexically_normal().string(), fs::path(r->path()).lexically_normal().string());
    for (char const* folder : GetParam().created)
        EXPECT_TRUE(fs::is_directory(base / folder)) << folder;
    if (*GetParam().result) {
        EXPECT_FALSE(fs::exists(base / GetParam().result)) << "the last component is never created";
    }
}

// Leading slashes are dropped, so "/abs" stays below the base, and empty parts vanish, so "a//b/"
// gives a/b. A backslash is an ordinary character rather than a separator, so "a\\b" is one
// folder. Every folder before the last component is created, the base included where "" is listed.
INSTANTIATE_TEST_SUITE_P(Cases, GetPath,
    testing::Values(PathCase{"Game/data/x.bin", "Game/data/x.bin", {"", "Game", "Game/data"}},
                    PathCase{"a/b/c.txt", "a/b/c.txt", {"a", "a/b"}},
                    PathCase{"/abs", "abs", {""}},
                    PathCase{"a//b/", "a/b", {"a"}},
                    PathCase{"a\\b/c", "a\\b/c", {"a\\b"}},
                    PathCase{"", "", {}},
                    PathCase{"/", "", {}}));

TEST_F(UpdateWinTest, DeleteFolderRemovesLockedItemsAtAnyDepthAndFollowsNoLink)
{
    fs::path top = home_.root() / "top";
    fs::path outside = home_.root() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "keep";
    // A deep chain of folders, locked files and a link pointing outside.
    fs::create_directories(top);
    fs::path deep = top;
    // The chain of 1500 nested folders checks deletion at depth. Its deepest folder is made 0555,
    // so f.txt can only be removed once that folder is writable again; locked.txt is made
    // read-only.
    for (int i = 0; i < 1500; ++i) {
        deep /= "d";
        ASSERT_EQ(0, mkdir(deep.c_str(), 0755)) << i;
    }
    std::ofstream(deep / "f.txt") << "x";
    std::ofstream(top / "locked.txt") << "x";
    // The link points to a folder outside top; keep.txt surviving shows the link was removed
    // without walking into it.
    fs::create_directory_symlink(outside, top / "link");
    chmod((top / "locked.txt").c_str(), 0444);
    chmod(deep.c_str(), 0555);

    fw::Ref<UpdateWin> w = fw::New<UpdateWin>();
    w->deleteFolderItem(fw::New<fw::FolderItem>(top.string()).get());
    EXPECT_FALSE(fs::exists(top));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST_F(UpdateWinTest, DeleteFolderItemDeletesAFileAndALinkItself)
{
    fs::path file = home_.root() / "file.txt";
    std::ofstream(file) << "x";
    fs::path target = home_.root() / "target";
    fs::create_directories(target);
    fs::create_directory_symlink(target, home_.root() / "link");
    fw::Ref<UpdateWin> w = fw::New<UpdateWin>();
    w->deleteFolderItem(fw::New<fw::FolderItem>(file.string()).get());
    w->deleteFolderItem(fw::New<fw::FolderItem>((home_.root() / "link").string()).get());
    EXPECT_FALSE(fs::exists(file));
    // symlink_status looks at the link itself, since fs::exists would follow the path to the
    // target, which still exists.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home_.root() / "link")));
    EXPECT_TRUE(fs::is_directory(target));
}

}
