// What a later run makes of the kept folder a killed install left: the
// kept items go back exactly, unless the settings record the version the
// install completed, and a kept folder of an earlier launcher, without a
// record, still goes back.

#include "TempHome.h"
#include "install/KeptAside.h"
#include "support/FolderTree.h"

#include <gtest/gtest.h>

using namespace tarnholt;
using namespace launchertest;

namespace {

using testsupport::Plant;
using testsupport::Snapshot;
using testsupport::Tree;

Tree const kOld{{"bundle/", ""}, {"bundle/exe", "1"}, {"bundle/old", "o"}, {"data/", ""}, {"data/a", "old a"}};
Tree const kNew{{"bundle/", ""}, {"bundle/exe", "2"}, {"bundle/new", "n"}, {"data/", ""},
                {"data/a", "new a"}, {"data/b", "b"}, {"extra/", ""}, {"extra/x", "x"}};

struct Resolution {
    char const* name;
    bool complete;     // the install got as far as its new game on the disk
    int16_t recorded;  // the version the settings record
    bool newGameStays;
};

void PrintTo(Resolution const& c, std::ostream* os) { *os << c.name; }

class KilledInstall : public testing::TestWithParam<Resolution> {
protected:
    fs::path game() const { return home_.gameFolder(); }

    // The install of version 2 over kOld, as far as it goes, then killed:
    // the bundle replaced whole, a file replaced, new items made.
    void installAndKill(bool complete)
    {
        Plant(game(), kOld);
        KeptAside kept(game().string());
        kept.begin(2);
        kept.keep("bundle");
        Plant(game(), {{"bundle/exe", "2"}, {"bundle/new", "n"}});
        kept.keep("data/a");
        WriteBytes(game() / "data/a", "new a");
        kept.adding("data/b");
        WriteBytes(game() / "data/b", "b");
        kept.adding("extra");
        WriteBytes(game() / "extra/x", "x");
        if (complete)
            kept.complete();
        ASSERT_EQ(kNew, Without(Snapshot(game())));
    }

    // The tree without the kept folder.
    static Tree Without(Tree tree)
    {
        std::erase_if(tree, [](auto const& item) { return item.first.starts_with(".tarnholt-kept"); });
        return tree;
    }

    TempHome home_;
};

TEST_P(KilledInstall, LeavesTheGameOfTheRecordedVersionWhole)
{
    Resolution const& c = GetParam();
    installAndKill(c.complete);
    std::string reason;
    ASSERT_TRUE(KeptAside(game().string()).resolve(c.recorded, reason)) << reason;
    EXPECT_EQ(c.newGameStays ? kNew : kOld, Snapshot(game()));
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledInstall, testing::Values(
    Resolution{"HalfWay", false, 1, false},
    // Only the settings make the new game the installed one.
    Resolution{"CompleteNotRecorded", true, 1, false},
    Resolution{"CompleteAndRecorded", true, 2, true},
    // A version recorded by other means is no reason to keep a half game.
    Resolution{"HalfWayWithTheNewVersionRecorded", false, 2, false}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(KeptAside, OfAnEarlierLauncherGoesBackByItsPaths)
{
    TempHome home;
    fs::path const game = home.gameFolder();
    // The bundle replaced whole, and a file of a folder that stayed.
    Plant(game, {{"bundle/exe", "2"}, {"data/a", "new a"}, {".tarnholt-kept/bundle/exe", "1"},
                 {".tarnholt-kept/data/a", "old a"}});
    std::string reason;
    ASSERT_TRUE(KeptAside(game.string()).resolve(2, reason)) << reason;
    EXPECT_EQ((Tree{{"bundle/", ""}, {"bundle/exe", "1"}, {"data/", ""}, {"data/a", "old a"}}), Snapshot(game));
}

TEST(KeptAside, KilledBeforeItsRecordWasWrittenHoldsNothing)
{
    TempHome home;
    fs::path const game = home.gameFolder();
    Plant(game, {{"bundle/exe", "1"}, {".tarnholt-kept/", ""}});
    WriteBytes(game / ".tarnholt-kept/record", "vers");
    std::string reason;
    ASSERT_TRUE(KeptAside(game.string()).resolve(1, reason)) << reason;
    EXPECT_EQ((Tree{{"bundle/", ""}, {"bundle/exe", "1"}}), Snapshot(game));
}

}
