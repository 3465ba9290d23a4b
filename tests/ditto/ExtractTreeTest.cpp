// A whole tree made by Info-ZIP zip comes back as it was: folders, files,
// links, modes and dates, whichever way the flags are spelled.
#include "ArchiveBuilder.h"
#include "DittoFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ditto_test {
namespace {

// 2001-02-03 04:05:06 UTC; each node gets its own hour after it.
constexpr int64_t baseTime = 981173106;

// Sets both access and modification time; AT_SYMLINK_NOFOLLOW stamps a link itself rather than its
// target, which the link and dirlink nodes need.
void setMtime(const fs::path& path, int64_t seconds)
{
    timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW)) << path;
}

void setMode(const fs::path& path, mode_t mode)
{
    ASSERT_EQ(0, ::chmod(path.c_str(), mode)) << path;
}

// One spelling of the extract flags; the archive and destination paths are appended after them.
struct FlagCase {
    std::string label;
    std::vector<std::string> flags;
};

// Adds a src folder beside the archive and dst, and its snapshot serves as the expected tree.
class ExtractTree : public DittoCaseTest<FlagCase> {
protected:
    fs::path source() const { return root() / "src"; }

    // Folders get their modes and dates last, after their contents, the
    // same order the tool must follow.
    void buildSourceTree()
    {
        fs::path top = source() / "top";
        fs::create_directories(top / "sub" / "deep");
        fs::create_directories(top / "emptydir");
        fs::create_directories(top / "readonly");
        WriteFile(top / "run.sh", "#!/bin/sh\necho hello\n");
        WriteFile(top / "readme.txt", "read me\n");
        WriteFile(top / "private.txt", "secret\n");
        WriteFile(top / "empty.txt", "");
        // Several 256 KiB chunks plus a ragged end.
        WriteFile(top / "sub" / "deep" / "data.bin", noiseBytes(1024 * 1024 + 123, 7));
        WriteFile(top / "readonly" / "locked.txt", "locked\n");
        // Relative targets keep both links pointing inside the tree wherever it lands; one names a
        // file and one a folder.
        fs::create_symlink("readme.txt", top / "link");
        fs::create_symlink("sub/deep", top / "dirlink");

        setMode(top / "run.sh", 0755);
        setMode(top / "readme.txt", 0644);
        setMode(top / "private.txt", 0600);
        setMode(top / "empty.txt", 0644);
        setMode(top / "sub" / "deep" / "data.bin", 0640);
        setMode(top / "readonly" / "locked.txt", 0444);
        // Each leaf gets its own hour, counting from 1: run.sh gets baseTime + 3600 and dirlink
        // baseTime + 8 * 3600, so a date applied to the wrong node shows.
        int hour = 1;
        for (const char* leaf : {"run.sh", "readme.txt", "private.txt", "empty.txt", "sub/deep/data.bin",
                                 "readonly/locked.txt", "link", "dirlink"})
            setMtime(top / leaf, baseTime + 3600 * hour++);

        // Folder modes come after all their files exist; readonly at 0555 set any earlier would
        // have stopped locked.txt from being written by a non-root user.
        setMode(top / "sub" / "deep", 0700);
        setMode(top / "sub", 0755);
        setMode(top / "emptydir", 0700);
        setMode(top / "readonly", 0555);
        setMode(top, 0750);
        // Folder times continue the count (sub/deep gets hour 9, readonly hour 12) and come after
        // every change inside them, since creating entries in a folder resets its mtime.
        for (const char* folder : {"sub/deep", "sub", "emptydir", "readonly"})
            setMtime(top / folder, baseTime + 3600 * hour++);
        // top keeps baseTime itself, set last because each change inside it would reset its date.
        setMtime(top, baseTime);
    }
};

TEST_P(ExtractTree, RecreatesFoldersFilesLinksModesAndDates)
{
    buildSourceTree();
    // -r recurses into top, and -y stores symbolic links as links rather than the files they point
    // to.
    runZip(source(), {"-r", "-y", archive().string(), "top"});

    // Copied, so the paths can be appended without touching the shared parameter.
    std::vector<std::string> args = GetParam().flags;
    args.push_back(archive().string());
    args.push_back(destination().string());
    ProcessResult result = runDitto(args);

    EXPECT_EQ(0, result.exitCode) << result.err;
    // Beyond a zero exit, no warning of any kind may be printed.
    EXPECT_EQ("", result.err);
    // Equal snapshots also mean no temporary file was left behind.
    EXPECT_EQ(takeSnapshot(source()), takeSnapshot(destination()));
}

// Every case spells the same extraction differently, and each must give an identical tree.
INSTANTIATE_TEST_SUITE_P(ditto, ExtractTree,
                         ::testing::Values(FlagCase{"separate", {"-x", "-k"}}, FlagCase{"reversed", {"-k", "-x"}},
                                           FlagCase{"combined_xk", {"-xk"}}, FlagCase{"combined_kx", {"-kx"}},
                                           FlagCase{"end_of_flags", {"-xk", "--"}}),
                         caseLabel<FlagCase>);

using ditto_Destination = DittoTest;

TEST_F(ditto_Destination, ReplacesEntriesInAnExistingDestinationAndKeepsTheRest)
{
    fs::create_directories(destination() / "folder");
    fs::create_directories(root() / "outside");
    WriteFile(destination() / "keep.txt", "untouched\n");
    WriteFile(destination() / "folder" / "update.txt", "old\n");
    // A stale link where the archive has a file: the file must replace the
    // link, not be written through it.
    fs::create_symlink(root() / "outside" / "victim.txt", destination() / "stale");
    buildZip(archive(), {fileEntry("folder/update.txt", "new\n"), fileEntry("stale", "now a file\n")});
    // Taken after setup, so the only differences it can show are changes made by the extraction to
    // the archive or the outside folder.
    Snapshot outsideBefore = outsideDestination();

    ProcessResult result = extract();

    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ("untouched\n", ReadFile(destination() / "keep.txt"));
    EXPECT_EQ("new\n", ReadFile(destination() / "folder" / "update.txt"));
    EXPECT_FALSE(fs::is_symlink(destination() / "stale"));
    EXPECT_EQ("now a file\n", ReadFile(destination() / "stale"));
    EXPECT_EQ(outsideBefore, outsideDestination());
}

using ditto_Streaming = DittoTest;

TEST_F(ditto_Streaming, LargeEntryIsExtractedWithinASmallMemoryLimit)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the 48 MiB cap";
#endif
    // 128 MiB of zeros compress to almost nothing; with the tool's address
    // space capped at 48 MiB, holding the entry whole in memory would fail.
    constexpr uint64_t size = 128ull << 20;
    ZipEntry big = fileEntry("big.bin", "");
    big.zeroBytes = size;
    big.deflate = true;
    // The small entry after the large one shows that extraction goes on past it rather than
    // stopping there.
    buildZip(archive(), {big, fileEntry("after.txt", "after")});

    // 48ul << 20 is 50331648 bytes, well under the 134217728-byte entry.
    ProcessResult result =
        runDitto({"-x", "-k", archive().string(), destination().string()}, 48ul << 20);

    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(size, fs::file_size(destination() / "big.bin"));
    EXPECT_EQ("after", ReadFile(destination() / "after.txt"));
}

TEST_F(ditto_Destination, CreatesMissingDestinationFolders)
{
    buildZip(archive(), {fileEntry("a.txt", "a")});
    // Neither one nor two exists yet, so the tool must create all three levels itself.
    fs::path deep = root() / "one" / "two" / "dst";

    ProcessResult result = runDitto({"-x", "-k", archive().string(), deep.string()});

    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ("a", ReadFile(deep / "a.txt"));
}

TEST_F(ditto_Destination, EmptyArchiveGivesAnEmptyDestination)
{
    buildZip(archive(), {});

    ProcessResult result = extract();

    EXPECT_EQ(0, result.exitCode) << result.err;
    // An archive with no entries still leaves the destination folder created.
    EXPECT_TRUE(fs::is_directory(destination()));
    EXPECT_TRUE(fs::is_empty(destination()));
}

TEST_F(ditto_Destination, FileInsteadOfAFolderIsAnError)
{
    buildZip(archive(), {fileEntry("a.txt", "a")});
    // Here destination() is a regular file, so the tool has to stop rather than replace it.
    WriteFile(destination(), "not a folder\n");

    ProcessResult result = extract();

    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("ditto: ")) << result.err;
    // The unchanged content shows the tool neither removed nor overwrote the file it could not
    // use.
    EXPECT_EQ("not a folder\n", ReadFile(destination()));
}

} // namespace
} // namespace ditto_test
