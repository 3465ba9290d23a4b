// Merging what ditto staged into the game folder: the installed bundle is
// replaced whole, everything else is merged as ditto merges, and a swap that
// cannot complete, or is undone, leaves the game folder as it was.

#include "PrivateMounts.h"
#include "TempHome.h"
#include "install/InstallFailure.h"
#include "install/KeptAside.h"
#include "install/StagedSwap.h"
#include "support/FolderTree.h"

#include <gtest/gtest.h>

using namespace tarnholt;
using namespace launchertest;

namespace {

using testsupport::Plant;
using testsupport::Snapshot;
using testsupport::Tree;

constexpr char kBundle[] = "Game.app";

struct SwapCase {
    char const* name;
    Tree installed;
    Tree staged;
    Tree expected;
};

void PrintTo(SwapCase const& c, std::ostream* os) { *os << c.name; }

class Swap : public testing::TestWithParam<SwapCase> {
protected:
    fs::path game() const { return home_.gameFolder(); }
    // Beside the game folder, on its file system, so that the snapshots
    // show the game alone.
    fs::path staging() const { return home_.root() / "staging"; }

    TempHome home_;
};

TEST_P(Swap, MergesAsDittoDoesAndReplacesTheBundleWhole)
{
    Plant(game(), GetParam().installed);
    Plant(staging(), GetParam().staged);
    Tree const before = Snapshot(game());
    {
        KeptAside kept(game().string());
        StagedSwap swap(staging().string(), game().string(), kBundle, kept);
        kept.begin(2);
        swap.swapIn();
        std::string reason;
        ASSERT_TRUE(swap.undo(reason)) << reason;
        EXPECT_EQ(before, Snapshot(game())) << "undone";
    }
    fs::remove_all(staging());
    Plant(staging(), GetParam().staged);
    KeptAside kept(game().string());
    StagedSwap swap(staging().string(), game().string(), kBundle, kept);
    kept.begin(2);
    swap.swapIn();
    kept.complete();
    ASSERT_TRUE(kept.commit());
    kept.drop();
    fs::remove_all(staging());
    EXPECT_EQ(GetParam().expected, Snapshot(game()));
}

INSTANTIATE_TEST_SUITE_P(Cases, Swap, testing::Values(
    SwapCase{"FirstInstall", {}, {{"Game.app/", ""}, {"Game.app/exe", "2"}},
             {{"Game.app/", ""}, {"Game.app/exe", "2"}}},
    SwapCase{"BundleReplacedWhole",
             {{"Game.app/exe", "1"}, {"Game.app/old", "o"}},
             {{"Game.app/exe", "2"}},
             {{"Game.app/", ""}, {"Game.app/exe", "2"}}},
    // The archive brings the bundle only under another name: the installed
    // one goes all the same, so the old game can never start again.
    SwapCase{"BundleOnlyUnderTheBlankName",
             {{"Game.app/exe", "1"}},
             {{"Game .app/exe", "2"}},
             {{"Game .app/", ""}, {"Game .app/exe", "2"}}},
    SwapCase{"OtherFoldersAreMergedNotReplaced",
             {{"Game.app/exe", "1"}, {"Extras/old.txt", "old"}, {"Extras/same.txt", "1"}, {"notes.txt", "n"}},
             {{"Game.app/exe", "2"}, {"Extras/new.txt", "new"}, {"Extras/same.txt", "2"}},
             {{"Game.app/", ""}, {"Game.app/exe", "2"}, {"Extras/", ""}, {"Extras/old.txt", "old"},
              {"Extras/new.txt", "new"}, {"Extras/same.txt", "2"}, {"notes.txt", "n"}}},
    SwapCase{"AFileAndAFolderReplaceEachOther",
             {{"a/inside", "i"}, {"b", "file"}},
             {{"a", "file"}, {"b/inside", "i"}},
             {{"a", "file"}, {"b/", ""}, {"b/inside", "i"}}},
    SwapCase{"DeepMerge",
             {{"x/y/z/old", "o"}},
             {{"x/y/z/new", "n"}, {"x/y/w", "w"}},
             {{"x/", ""}, {"x/y/", ""}, {"x/y/z/", ""}, {"x/y/z/old", "o"}, {"x/y/z/new", "n"}, {"x/y/w", "w"}}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(Swap, ThatCannotCompleteLeavesTheGameFolderAsItWas)
{
    if (!e2e::PrivateMountsAvailable())
        GTEST_SKIP() << "no mounts of our own here";
    Plant(game(), {{"Game.app/exe", "1"}, {"Extras/a", "a"}, {"Mounted/b", "b"}});
    Plant(staging(), {{"Game.app/exe", "2"}, {"Extras/a", "A"}, {"Mounted/b", "B"}});
    // A folder the player mounted: nothing can be renamed out of it.
    e2e::Mount const mount = e2e::Mount::ReadOnly(game() / "Mounted");
    Tree const before = Snapshot(game());
    KeptAside kept(game().string());
    StagedSwap swap(staging().string(), game().string(), kBundle, kept);
    kept.begin(2);
    EXPECT_THROW(swap.swapIn(), InstallFailure);
    std::string reason;
    EXPECT_TRUE(swap.undo(reason)) << reason;
    EXPECT_EQ(before, Snapshot(game()));
}
}
