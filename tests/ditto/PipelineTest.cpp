// ditto inflates entries on several workers at once and does the file
// system work on one thread, in archive order. These cases show a writer out
// of step with the workers: a later entry of the same name, a failed file
// while the files after it are inflated already, more operations than the
// queue between the threads holds, folder dates set before the last write
// into them, and many entries of every size whose pieces must each reach
// their own file.
#include "ArchiveBuilder.h"
#include "DittoFixture.h"
#include "e2e/PrivateMounts.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace ditto_test {
namespace {

ZipEntry corrupted(ZipEntry entry)
{
    entry.corrupt = true;
    return entry;
}

std::string numbered(const char* format, int n)
{
    char name[64];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

struct SameNameCase {
    std::string label;
    std::vector<ZipEntry> entries;
    std::string content; // what the name holds in the end
};

using SameNameTwice = DittoCaseTest<SameNameCase>;

TEST_P(SameNameTwice, TheLastWholeEntryHoldsTheName)
{
    const SameNameCase& c = GetParam();
    std::vector<ZipEntry> entries = c.entries;
    entries.push_back(fileEntry("after.txt", "after"));
    buildZip(archive(), entries);

    ProcessResult result = extract();

    EXPECT_EQ(1, result.exitCode) << result.err;
    Snapshot extracted = takeSnapshot(destination());
    EXPECT_EQ((std::set<std::string>{"x", "after.txt"}), namesOf(extracted));
    EXPECT_EQ(c.content, extracted["x"].content);
    EXPECT_EQ("after", extracted["after.txt"].content);
}

INSTANTIATE_TEST_SUITE_P(
    ditto, SameNameTwice,
    ::testing::Values(
        SameNameCase{"first_broken", {corrupted(fileEntry("x", "broken")), fileEntry("x", "second")}, "second"},
        SameNameCase{"second_broken", {fileEntry("x", "first"), corrupted(fileEntry("x", "broken"))}, "first"},
        SameNameCase{"first_broken_over_several_buffers",
                     {corrupted(fileEntry("x", noiseBytes(1300 * 1024, 3))), fileEntry("x", "second")},
                     "second"},
        SameNameCase{"second_broken_over_several_buffers",
                     {fileEntry("x", "first"), corrupted(fileEntry("x", noiseBytes(1300 * 1024, 4)))},
                     "first"}),
    caseLabel<SameNameCase>);

using ditto_Pipeline = DittoTest;

TEST_F(ditto_Pipeline, AFullDiskFailsOneFileAndTheSmallOnesBehindItAreWhole)
{
    if (!e2e::PrivateMountsAvailable())
        GTEST_SKIP() << "no mounts of our own here";
    std::filesystem::create_directories(destination());
    e2e::Mount disk = e2e::Mount::Tmpfs(destination(), 2 << 20);
    // The small files are inflated while the large one is still being
    // written, into the same buffers. The large one's data is damaged too,
    // but only the first fault met is reported, as when reading stopped there.
    std::vector<ZipEntry> entries{fileEntry("before.txt", "before"),
                                  corrupted(fileEntry("big.bin", noiseBytes((2 << 20) + (256 << 10), 7)))};
    std::vector<std::string> small;
    for (int n = 0; n < 60; ++n) {
        small.push_back(noiseBytes(3000 + n * 97, 100 + n));
        entries.push_back(fileEntry(numbered("s%02d", n), small.back()));
    }
    buildZip(archive(), entries);

    ProcessResult result = extract();

    EXPECT_EQ(1, result.exitCode);
    const size_t message = result.err.find("'big.bin': cannot write");
    EXPECT_NE(std::string::npos, message) << result.err;
    EXPECT_EQ(message, result.err.find("'big.bin'")) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find("'big.bin'", message + 1)) << result.err;
    Snapshot extracted = takeSnapshot(destination());
    EXPECT_EQ(0u, extracted.count("big.bin"));
    EXPECT_EQ(61u, extracted.size()) << ::testing::PrintToString(namesOf(extracted));
    EXPECT_EQ("before", extracted["before.txt"].content);
    for (int n = 0; n < 60; ++n)
        EXPECT_EQ(small[n], extracted[numbered("s%02d", n)].content) << n;
}

TEST_F(ditto_Pipeline, ManyEntriesWithoutDataAllArriveAndFoldersKeepTheirDates)
{
    // Far more operations than the queue between the threads holds, and
    // every folder written into after its own entry.
    constexpr int folders = 1500;
    constexpr int32_t folderDate = 1000000000;
    std::vector<ZipEntry> entries;
    for (int n = 0; n < folders; ++n) {
        ZipEntry folder = folderEntry(numbered("d%04d/", n));
        folder.extendedMtime = folderDate;
        entries.push_back(folder);
        entries.push_back(fileEntry(numbered("d%04d/empty", n), ""));
    }
    for (int n = 0; n < folders; ++n)
        entries.push_back(fileEntry(numbered("d%04d/late", n), "late"));
    buildZip(archive(), entries);

    ProcessResult result = extract();

    EXPECT_EQ(0, result.exitCode) << result.err;
    Snapshot extracted = takeSnapshot(destination());
    EXPECT_EQ(3u * folders, extracted.size());
    for (int n = 0; n < folders; ++n) {
        const std::string folder = numbered("d%04d", n);
        EXPECT_EQ(folderDate, extracted[folder].mtime) << folder;
        EXPECT_EQ("", extracted[folder + "/empty"].content) << folder;
        EXPECT_EQ("late", extracted[folder + "/late"].content) << folder;
    }
}

TEST_F(ditto_Pipeline, EntriesInflatedTogetherEachGetTheirOwnData)
{
    // More entries than workers, stored and deflated, from empty to several
    // times what a worker may hold before the writer takes it, in an order
    // where later entries are done long before earlier ones.
    std::vector<ZipEntry> entries;
    for (int n = 0; n < 120; ++n) {
        const size_t sizes[] = {0, 1, 4000, 131072, 131073, 700 * 1024, 2 << 20};
        ZipEntry file = fileEntry(numbered("d%d/", n % 3) + numbered("f%03d", n),
                                  noiseBytes(sizes[(n * 5) % 7] + static_cast<size_t>(n), 1000 + n));
        file.deflate = n % 2 == 1;
        entries.push_back(file);
    }
    buildZip(archive(), entries);

    ProcessResult result = extract();

    EXPECT_EQ(0, result.exitCode) << result.err;
    Snapshot extracted = takeSnapshot(destination());
    EXPECT_EQ(entries.size() + 3, extracted.size());
    for (const ZipEntry& file : entries) {
        // Not EXPECT_EQ: a failure would print megabytes.
        EXPECT_TRUE(extracted[file.name].content == file.data) << file.name;
    }
}

} // namespace
} // namespace ditto_test
