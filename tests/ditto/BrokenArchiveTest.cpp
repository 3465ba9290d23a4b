// Archives that cannot be read at all, and entries that are damaged or
// encrypted inside a readable archive.
#include "ArchiveBuilder.h"
#include "DittoFixture.h"

#include <functional>

namespace fs = std::filesystem;

namespace ditto_test {
namespace {

// A real archive of a few hundred KiB, to be damaged by a case.
void buildSample(const fs::path& archive)
{
    buildZip(archive, {fileEntry("one.bin", noiseBytes(200000, 1)), fileEntry("two.txt", std::string(50000, 't')),
                       fileEntry("three.bin", noiseBytes(100000, 3))});
}

void truncateTo(const fs::path& file, uintmax_t size)
{
    fs::resize_file(file, size);
}

struct UnreadableCase {
    std::string label;
    std::function<void(const fs::path& archive)> make;
};

using UnreadableArchive = DittoCaseTest<UnreadableCase>;

TEST_P(UnreadableArchive, FailsAndCreatesNothing)
{
    GetParam().make(archive());
    fs::path missingParent = root() / "new";
    fs::path target = missingParent / "dst";

    ProcessResult result = runDitto({"-x", "-k", archive().string(), target.string()});

    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ(0u, result.err.rfind("ditto: ", 0)) << result.err;
    EXPECT_FALSE(fs::exists(missingParent));
}

INSTANTIATE_TEST_SUITE_P(
    ditto, UnreadableArchive,
    ::testing::Values(
        UnreadableCase{"not_a_zip", [](const fs::path& a) { WriteFile(a, "this is a text file, not a zip\n"); }},
        UnreadableCase{"empty_file", [](const fs::path& a) { WriteFile(a, ""); }},
        UnreadableCase{"zip_magic_then_garbage",
                       [](const fs::path& a) { WriteFile(a, "PK\x03\x04" + noiseBytes(5000, 9)); }},
        UnreadableCase{"missing", [](const fs::path&) {}},
        UnreadableCase{"a_folder", [](const fs::path& a) { fs::create_directory(a); }},
        UnreadableCase{"truncated_half",
                       [](const fs::path& a) {
                           buildSample(a);
                           truncateTo(a, fs::file_size(a) / 2);
                       }},
        UnreadableCase{"truncated_in_end_record",
                       [](const fs::path& a) {
                           buildSample(a);
                           truncateTo(a, fs::file_size(a) - 10);
                       }},
        // The end record is intact, so the archive opens; only reading the
        // whole directory first finds the damage before anything is made.
        UnreadableCase{"damaged_last_central_header",
                       [](const fs::path& a) {
                           buildSample(a);
                           std::string bytes = ReadFile(a);
                           size_t last = bytes.rfind("PK\x01\x02");
                           ASSERT_NE(std::string::npos, last);
                           bytes[last + 2] = 'X';
                           WriteFile(a, bytes);
                       }}),
    caseLabel<UnreadableCase>);

struct CorruptCase {
    std::string label;
    ZipEntry bad; // Written between two good entries, then damaged.
};

ZipEntry corrupted(ZipEntry entry, bool deflate)
{
    entry.corrupt = true;
    entry.deflate = deflate;
    return entry;
}

using CorruptEntry = DittoCaseTest<CorruptCase>;

TEST_P(CorruptEntry, FailsAloneAndLeavesNoFileUnderItsName)
{
    const CorruptCase& c = GetParam();
    buildZip(archive(), {fileEntry("good1.txt", "first\n"), c.bad, fileEntry("good2.txt", "second\n")});

    ProcessResult result = extract();

    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("ditto: '" + c.bad.name + "'")) << result.err;
    // Exactly the good entries: neither the bad one nor a temporary remains.
    Snapshot extracted = takeSnapshot(destination());
    EXPECT_EQ((std::set<std::string>{"good1.txt", "good2.txt"}), namesOf(extracted));
    EXPECT_EQ("first\n", extracted["good1.txt"].content);
    EXPECT_EQ("second\n", extracted["good2.txt"].content);
}

INSTANTIATE_TEST_SUITE_P(
    ditto, CorruptEntry,
    ::testing::Values(
        CorruptCase{"stored", corrupted(fileEntry("bad.txt", std::string(1000, 'B')), false)},
        CorruptCase{"deflated", corrupted(fileEntry("bad.txt", std::string(64 * 1024, 'B') + "tail"), true)},
        // Past the first 256 KiB chunk, so part of it was already written.
        CorruptCase{"stored_several_chunks", corrupted(fileEntry("bad.bin", noiseBytes(700 * 1024, 5)), false)},
        CorruptCase{"deflated_several_chunks", corrupted(fileEntry("bad.bin", noiseBytes(700 * 1024, 6)), true)},
        CorruptCase{"symlink", corrupted(linkEntry("bad-link", "good1.txt-and-some-more"), false)}),
    caseLabel<CorruptCase>);

// An entry of a compression method other than stored or deflated (bzip2,
// which minizip would hand out as it lies in the archive, and LZMA, which it
// refuses) is not unpacked, even when its bytes would pass their CRC as they
// are: it fails alone, saying so.
TEST_F(DittoTest, AnEntryOfAnotherMethodFailsAlone)
{
    for (uint16_t method : {12, 14}) {
        SCOPED_TRACE(method);
        fs::remove_all(destination());
        buildZip(archive(), {fileEntry("good1.txt", "first\n"), fileEntry("bad.bin", std::string(5000, 'B')),
                             fileEntry("good2.txt", "second\n")});
        std::string bytes = ReadFile(archive());
        // The second entry's two headers: each its kind's second.
        for (const char* signature : {"PK\x03\x04", "PK\x01\x02"}) {
            size_t const header = bytes.find(signature, bytes.find(signature) + 4);
            ASSERT_NE(std::string::npos, header);
            size_t const offset = signature[2] == 3 ? 8 : 10;
            bytes[header + offset] = static_cast<char>(method);
            bytes[header + offset + 1] = 0;
        }
        WriteFile(archive(), bytes);

        ProcessResult result = extract();

        EXPECT_EQ(1, result.exitCode);
        EXPECT_EQ("ditto: 'bad.bin': cannot read: damaged or unsupported entry\n", result.err);
        Snapshot extracted = takeSnapshot(destination());
        EXPECT_EQ((std::set<std::string>{"good1.txt", "good2.txt"}), namesOf(extracted));
    }
}

using ditto_Encryption = DittoTest;

TEST_F(ditto_Encryption, EncryptedEntryIsReportedAndSkipped)
{
    fs::path input = root() / "in";
    fs::create_directories(input);
    WriteFile(input / "plain.txt", "plain\n");
    WriteFile(input / "secret.txt", "secret\n");
    runZip(input, {archive().string(), "plain.txt"});
    runZip(input, {"-P", "password", archive().string(), "secret.txt"});

    ProcessResult result = extract();

    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("'secret.txt'")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("encrypted")) << result.err;
    EXPECT_EQ((std::set<std::string>{"plain.txt"}), namesOf(takeSnapshot(destination())));
}

struct ConflictCase {
    std::string label;
    std::vector<std::string> existingFolders; // Made in the destination first.
    std::vector<ZipEntry> entries;
    std::string failing; // The entry that cannot be put in place.
};

using Conflict = DittoCaseTest<ConflictCase>;

// An entry that clashes with what is on disk fails on its own; what was
// there stays, and no temporary is left beside it.
TEST_P(Conflict, FailsThatEntryOnly)
{
    const ConflictCase& c = GetParam();
    for (const std::string& folder : c.existingFolders)
        fs::create_directories(destination() / folder);
    std::vector<ZipEntry> entries = c.entries;
    entries.push_back(fileEntry("ok.txt", "ok"));
    buildZip(archive(), entries);

    ProcessResult result = extract();

    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("ditto: '" + c.failing + "'")) << result.err;
    Snapshot extracted = takeSnapshot(destination());
    EXPECT_EQ("ok", extracted["ok.txt"].content);
    for (const std::string& folder : c.existingFolders)
        EXPECT_EQ('d', extracted[folder].type) << folder;
    for (const auto& [path, node] : extracted)
        EXPECT_EQ(std::string::npos, path.find(".ditto-")) << path;
}

INSTANTIATE_TEST_SUITE_P(
    ditto, Conflict,
    ::testing::Values(
        ConflictCase{"file_where_folder_needed", {}, {fileEntry("a", "file"), fileEntry("a/b.txt", "b")}, "a/b.txt"},
        ConflictCase{"folder_over_file", {}, {fileEntry("f", "file"), folderEntry("f/")}, "f/"},
        ConflictCase{"file_over_folder", {"x/keep"}, {fileEntry("x", "file")}, "x"},
        ConflictCase{"link_over_folder", {"d/keep"}, {linkEntry("d", "elsewhere")}, "d"}),
    caseLabel<ConflictCase>);

} // namespace
} // namespace ditto_test
