// The checks made before an install touches anything.

#include "TempHome.h"
#include "install/InstallChecks.h"

#include <gtest/gtest.h>

using namespace tarnholt;
using namespace launchertest;

namespace {

struct NameCase {
    char const* name;
    bool acceptable;
};

class EntryName : public testing::TestWithParam<NameCase> {};

TEST_P(EntryName, IsAcceptableOnlyStrictlyBelowTheGameFolder)
{
    EXPECT_EQ(GetParam().acceptable, AcceptableEntryName(GetParam().name, "updatedata.zip"));
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryName, testing::Values(
    NameCase{"Game/data/x.bin", true},
    NameCase{"/abs", true}, // resolves below the game folder, as the walk does
    NameCase{"a//b/", true},
    NameCase{"data/updatedata.zip", true},
    NameCase{"a\\..\\b", true}, // a backslash separates nothing
    NameCase{"", false},
    NameCase{"/", false},
    NameCase{"../x", false},
    NameCase{"a/../../y", false},
    NameCase{"a/./b", false},
    NameCase{"updatedata.zip", false},
    NameCase{"/updatedata.zip/", false},
    // The install's own names: a lock, a staging folder, a half-written file.
    NameCase{".tarnholt-update.lock", false},
    NameCase{"data/.tarnholt-part-1-1", false},
    NameCase{".tarnholt-old-Tarnholt - Vexmor.app/x", false}),
    [](auto const& info) { return std::to_string(info.index); });

TEST(EntryNameNul, IsRefused)
{
    EXPECT_FALSE(AcceptableEntryName(std::string("a\0b", 3), "updatedata.zip"));
}

TEST(Room, IsCountedOnTheGameFolder)
{
    TempHome home;
    EXPECT_TRUE(HasRoomFor(home.root().string(), 1));
    EXPECT_FALSE(HasRoomFor(home.root().string(), UINT64_MAX));
    EXPECT_FALSE(HasRoomFor((home.root() / "missing").string(), 1));
}

}
