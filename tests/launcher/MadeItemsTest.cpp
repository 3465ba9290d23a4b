// What the entry-by-entry walk records of the items it made: what a later
// entry may replace, which folders hold items of the walk's own, and which
// new items need no step of their own in the kept record.

#include "install/MadeItems.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tarnholt;

namespace {

std::string const kDest = "/game";

std::string At(std::string const& relative) { return kDest + "/" + relative; }

// The walk's order: each entry's folders on the way, then the entry itself.
// Entry names outlive the record, as the archive's do in a walk.
class MadeItemsTest : public testing::Test {
protected:
    void make(std::string const& entry, std::vector<std::string> const& items)
    {
        names_.push_back(std::make_unique<std::string>(entry));
        made_.entering(*names_.back());
        for (std::string const& item : items)
            made_.add(At(item));
    }

    MadeItems made_{kDest};
    std::vector<std::unique_ptr<std::string>> names_;
};

TEST_F(MadeItemsTest, KnowsEveryItemMadeAndNothingElse)
{
    make("a/b/c.txt", {"a", "a/b", "a/b/c.txt"});
    make("a/d.txt", {"a/d.txt"});
    for (char const* item : {"a", "a/b", "a/b/c.txt", "a/d.txt"})
        EXPECT_TRUE(made_.contains(At(item))) << item;
    for (char const* item : {"b", "a/b/c", "a/b/c.txt/x", "a/d", "a/b/"})
        EXPECT_FALSE(made_.contains(At(item))) << item;
}

// A name spelt otherwise than its path ("a//b", "/x", a trailing "/") is
// recorded by its path all the same, after later entries' names too.
TEST_F(MadeItemsTest, KnowsItemsOfNamesSpeltOtherwise)
{
    make("a//b/", {"a", "a/b"});
    make("/x", {"x"});
    make("c/d.txt", {"c", "c/d.txt"});
    for (char const* item : {"a", "a/b", "x", "c", "c/d.txt"})
        EXPECT_TRUE(made_.contains(At(item))) << item;
    EXPECT_FALSE(made_.contains(At("a//b")));
}

struct BelowCase {
    char const* folder;
    bool below;
};

class MadeBelow : public MadeItemsTest, public testing::WithParamInterface<BelowCase> {};

// Only an item inside the folder counts, not one beside it whose name
// starts the same.
TEST_P(MadeBelow, OnlyWhatIsInsideTheFolder)
{
    make("data/x.bin", {"data/x.bin"});
    make("ab/c", {"ab/c"});
    EXPECT_EQ(GetParam().below, made_.below(At(GetParam().folder))) << GetParam().folder;
}

INSTANTIATE_TEST_SUITE_P(Cases, MadeBelow, testing::Values(
    BelowCase{"data", true},
    BelowCase{"ab", true},
    BelowCase{"a", false},
    BelowCase{"dat", false},
    BelowCase{"data/x.bin", false},
    BelowCase{"other", false}),
    [](auto const& info) { return std::to_string(info.index); });

struct CoverCase {
    char const* item;
    bool covered;
};

class MadeCovers : public MadeItemsTest, public testing::WithParamInterface<CoverCase> {};

// An item made again where the walk made one, or straight inside a folder
// the walk made, goes with that folder's step; anything else needs its own.
TEST_P(MadeCovers, WhatItMadeAndWhatItsFoldersHold)
{
    make("new/", {"new"});
    make("old/file.txt", {"old/file.txt"});
    EXPECT_EQ(GetParam().covered, made_.covers(At(GetParam().item))) << GetParam().item;
}

INSTANTIATE_TEST_SUITE_P(Cases, MadeCovers, testing::Values(
    CoverCase{"new", true},
    CoverCase{"new/x", true},
    CoverCase{"old/file.txt", true},
    CoverCase{"new/sub/x", false}, // its own folder was not made by the walk
    CoverCase{"old", false},
    CoverCase{"old/other.txt", false},
    CoverCase{"top.txt", false}),
    [](auto const& info) { return std::to_string(info.index); });

TEST_F(MadeItemsTest, PathsAreRelativeToTheDestination)
{
    EXPECT_EQ("a/b", made_.relative(At("a/b")));
    EXPECT_EQ("x", made_.relative(At("x")));
}

}
