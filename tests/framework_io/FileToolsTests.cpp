// The file tools the install builds on: reading a folder's names, removing
// a tree whatever its modes, renaming a folder its owner may not write.

#include "e2e/PrivateMounts.h"
#include "support/ScratchFolder.h"
#include "FolderNames.h"
#include "RemoveTree.h"
#include "RenameItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testsupport::ScratchFolder;

// Gives the permission bits only, set-id and sticky included. Because lstat is used, a link's own
// mode is read, not its target's.
mode_t ModeOf(fs::path const& path)
{
    struct stat st;
    EXPECT_EQ(0, ::lstat(path.c_str(), &st)) << path;
    return st.st_mode & 07777;
}

TEST(FolderNames, ListsTheNamesButDotAndDotDot)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "sub");
    std::ofstream(scratch / "file") << "x";
    fs::create_symlink("nowhere", scratch / "link");
    // Starts out non-empty: FolderNames replaces the contents rather than appending, as the
    // expected list shows.
    std::vector<std::string> names{"stale"};
    // Returns 0 on success. The names come in no set order, hence the sort, and a dangling link is
    // listed like any other name.
    EXPECT_EQ(0, fw::FolderNames(scratch.path().string(), names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"file", "link", "sub"}), names);
}

TEST(FolderNames, GivesTheErrorAndNoNames)
{
    ScratchFolder scratch;
    std::ofstream(scratch / "file") << "x";
    struct Case {
        fs::path path;
        int error;
    };
    for (Case const& c : {Case{scratch / "missing", ENOENT}, Case{scratch / "file", ENOTDIR}}) {
        std::vector<std::string> names{"stale"};
        EXPECT_EQ(c.error, fw::FolderNames(c.path.string(), names)) << c.path;
        // On failure the vector is emptied; the stale entry does not survive.
        EXPECT_TRUE(names.empty()) << c.path;
    }
}

TEST(RemoveTree, RemovesLockedItemsAtAnyDepthAndFollowsNoLink)
{
    ScratchFolder scratch;
    fs::path const top = scratch / "top";
    fs::path const outside = scratch / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "keep";
    // Deeper than any call stack of one frame a level would like.
    fs::path deep = top;
    fs::create_directories(deep);
    for (int i = 0; i < 1500; ++i) {
        deep /= "d";
        ASSERT_EQ(0, ::mkdir(deep.c_str(), 0755)) << i;
    }
    std::ofstream(deep / "f.txt") << "x";
    std::ofstream(top / "locked.txt") << "x";
    // The locks are a read-only file, a deepest folder with no write bit, and a first-level folder
    // with no permission at all, all of which RemoveTree must still get through. The link leads
    // outside the tree.
    fs::create_directory_symlink(outside, top / "link");
    ::chmod((top / "locked.txt").c_str(), 0444);
    ::chmod(deep.c_str(), 0555);
    ::chmod((top / "d").c_str(), 0);

    // An empty string means everything was removed. The link itself is gone, but outside keeps its
    // file.
    EXPECT_EQ("", fw::RemoveTree(top.string()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST(RemoveTree, RemovesAFileOrALinkItselfAndNothingThereIsNoFailure)
{
    ScratchFolder scratch;
    fs::create_directories(scratch / "target");
    std::ofstream(scratch / "target" / "keep.txt") << "keep";
    std::ofstream(scratch / "file") << "x";
    fs::create_directory_symlink(scratch / "target", scratch / "link");
    for (char const* name : {"file", "link", "missing"}) {
        // A file and a link are removed as single items. A missing path also gives an empty
        // string.
        EXPECT_EQ("", fw::RemoveTree((scratch / name).string())) << name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / name))) << name;
    }
    EXPECT_TRUE(fs::exists(scratch / "target" / "keep.txt"));
}

// What cannot go is named with the system's reason, and the rest stays as
// it was found.
TEST(RemoveTree, SaysWhatCouldNotBeRemoved)
{
    if (!e2e::PrivateMountsAvailable())
        GTEST_SKIP() << "no mounts of our own here";
    ScratchFolder scratch;
    fs::path const top = scratch / "top";
    fs::create_directories(top / "sub");
    std::ofstream(top / "sub" / "file") << "x";
    std::string reason;
    {
        // The read-only mount lasts only for this block, so the scratch folder can be removed
        // afterwards.
        e2e::Mount const readOnly = e2e::Mount::ReadOnly(top);
        reason = fw::RemoveTree(top.string());
    }
    // The reason names the deepest file with the system's error text, and nothing above it is
    // removed.
    EXPECT_EQ("Cannot remove " + (top / "sub" / "file").string() + ": Read-only file system", reason);
    EXPECT_TRUE(fs::exists(top / "sub" / "file"));
}

TEST(RenameItem, MovesAFolderItsOwnerMayNotWriteAndKeepsItsMode)
{
    ScratchFolder scratch;
    fs::create_directories(scratch / "from" / "locked");
    fs::create_directories(scratch / "to");
    std::ofstream(scratch / "from" / "locked" / "file") << "x";
    ::chmod((scratch / "from" / "locked").c_str(), 0555);

    // The folder is mode 0555 before the move and still 0555 after it, so any mode change made for
    // the move is undone.
    EXPECT_EQ(0, fw::RenameItem((scratch / "from" / "locked").string(), (scratch / "to" / "locked").string()));
    EXPECT_TRUE(fs::exists(scratch / "to" / "locked" / "file"));
    // Write permission is then given back so that the scratch folder can remove the tree.
    EXPECT_EQ(0555u, ModeOf(scratch / "to" / "locked"));
    ::chmod((scratch / "to" / "locked").c_str(), 0755);
}

TEST(RenameItem, AFailedRenameGivesErrnoAndLeavesTheModeAsItWas)
{
    ScratchFolder scratch;
    fs::create_directories(scratch / "locked");
    ::chmod((scratch / "locked").c_str(), 0555);
    errno = 0;
    // The target's parent is missing, so the rename gives -1 with errno ENOENT.
    EXPECT_EQ(-1, fw::RenameItem((scratch / "locked").string(), (scratch / "missing" / "locked").string()));
    EXPECT_EQ(ENOENT, errno);
    // Even on failure, the source's mode is back at 0555.
    EXPECT_EQ(0555u, ModeOf(scratch / "locked"));
    ::chmod((scratch / "locked").c_str(), 0755);
}

}
