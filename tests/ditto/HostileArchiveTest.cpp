// Archives that try to write outside the destination: by name, or through
// symbolic links made by earlier entries or already on disk.
#include "ArchiveBuilder.h"
#include "DittoFixture.h"

namespace fs = std::filesystem;

namespace ditto_test {
namespace {

// "{outside}" in a case stands for a folder beside the destination.
std::string expand(std::string text, const fs::path& outside)
{
    const std::string token = "{outside}";
    for (size_t at; (at = text.find(token)) != std::string::npos;)
        text.replace(at, token.size(), outside.string());
    return text;
}

// The destination sits three levels down in the scratch folder, so names
// that climb up to three levels still land where the snapshot looks.
template <typename Case>
class Hostile : public DittoCaseTest<Case> {
protected:
    fs::path target() const { return this->root() / "a" / "b" / "dst"; }
    fs::path outside() const { return this->root() / "outside"; }
    Snapshot everythingElse() const { return takeSnapshot(this->root(), {"a/b/dst"}); }

    void SetUp() override
    {
        fs::create_directories(target());
        fs::create_directories(outside());
        WriteFile(outside() / "existing.txt", "keep\n");
    }

    ProcessResult extractToTarget() const
    {
        return this->runDitto({"-x", "-k", this->archive().string(), target().string()});
    }
};

struct NameCase {
    std::string label;
    std::string name;
    bool folder = false;
};

using HostileName = Hostile<NameCase>;

TEST_P(HostileName, IsRefusedAndTheOtherEntriesExtracted)
{
    const NameCase& c = GetParam();
    std::string name = expand(c.name, outside());
    ZipEntry hostile = c.folder ? folderEntry(name) : fileEntry(name, "evil\n");
    buildZip(archive(), {fileEntry("before.txt", "1"), hostile, fileEntry("after.txt", "2")});
    Snapshot before = everythingElse();

    ProcessResult result = extractToTarget();

    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("ditto: refusing entry '" + name + "'")) << result.err;
    EXPECT_EQ(before, everythingElse());
    EXPECT_EQ((std::set<std::string>{"after.txt", "before.txt"}), namesOf(takeSnapshot(target())));
}

INSTANTIATE_TEST_SUITE_P(
    ditto, HostileName,
    ::testing::Values(NameCase{"parent", "../evil.txt"}, NameCase{"grandparent", "../../evil.txt"},
                      NameCase{"three_up", "../../../evil.txt"}, NameCase{"down_then_up", "x/../../evil.txt"},
                      NameCase{"deep_down_then_up", "x/y/../../../evil.txt"},
                      NameCase{"dot_then_up", "./../evil.txt"},
                      // Harmless on its own, but the rule is simple: no ".." at all.
                      NameCase{"up_inside", "x/../evil.txt"}, NameCase{"dotdot", ".."},
                      NameCase{"dotdot_folder", "../", true}, NameCase{"folder_above", "../evildir/", true},
                      NameCase{"trailing_dotdot", "x/.."}, NameCase{"dot", "."}, NameCase{"dot_folder", "./", true},
                      NameCase{"dots_only", "./././", true}, NameCase{"slashes_only", "//", true},
                      NameCase{"absolute", "{outside}/evil.txt"},
                      NameCase{"absolute_folder", "{outside}/evildir/", true},
                      NameCase{"absolute_existing", "{outside}/existing.txt"}),
    caseLabel<NameCase>);

struct LinkCase {
    std::string label;
    std::vector<ZipEntry> links;   // Made first; targets may use {outside}.
    std::vector<ZipEntry> through; // Entries whose path crosses a link.
};

using LinkTraversal = Hostile<LinkCase>;

TEST_P(LinkTraversal, NeverWritesThroughALink)
{
    const LinkCase& c = GetParam();
    std::vector<ZipEntry> entries;
    for (ZipEntry link : c.links) {
        link.data = expand(link.data, outside());
        entries.push_back(link);
    }
    entries.insert(entries.end(), c.through.begin(), c.through.end());
    entries.push_back(fileEntry("ok.txt", "fine\n"));
    buildZip(archive(), entries);
    Snapshot before = everythingElse();

    ProcessResult result = extractToTarget();

    EXPECT_EQ(1, result.exitCode);
    for (const ZipEntry& entry : c.through)
        EXPECT_NE(std::string::npos, result.err.find("'" + entry.name + "'")) << result.err;
    EXPECT_EQ(before, everythingElse());
    Snapshot extracted = takeSnapshot(target());
    EXPECT_EQ("fine\n", extracted["ok.txt"].content);
    // The links themselves are kept as the archive has them.
    for (const ZipEntry& link : c.links) {
        EXPECT_EQ('l', extracted[link.name].type) << link.name;
        EXPECT_EQ(expand(link.data, outside()), extracted[link.name].content);
    }
    for (const auto& [path, node] : extracted)
        EXPECT_EQ(std::string::npos, path.find("evil")) << path;
}

INSTANTIATE_TEST_SUITE_P(
    ditto, LinkTraversal,
    ::testing::Values(
        LinkCase{"absolute_target", {linkEntry("link", "{outside}")}, {fileEntry("link/evil.txt", "x")}},
        LinkCase{"parent_target", {linkEntry("link", "..")}, {fileEntry("link/evil.txt", "x")}},
        LinkCase{"relative_escape", {linkEntry("link", "../../../outside")}, {fileEntry("link/evil.txt", "x")}},
        // Even a link that stays inside is not walked through.
        LinkCase{"self_target", {linkEntry("link", ".")}, {fileEntry("link/evil.txt", "x")}},
        LinkCase{"nested_link", {linkEntry("x/link", "{outside}")}, {fileEntry("x/link/evil.txt", "x")}},
        LinkCase{"deep_below_link", {linkEntry("link", "{outside}")}, {fileEntry("link/p/q/evil.txt", "x")}},
        LinkCase{"folder_through_link", {linkEntry("link", "{outside}")}, {folderEntry("link/evildir/")}},
        LinkCase{"link_through_link", {linkEntry("link", "{outside}")}, {linkEntry("link/evil-link", "/")}},
        LinkCase{"folder_entry_on_link", {linkEntry("link", "{outside}")}, {folderEntry("link/")}},
        LinkCase{"chain", {linkEntry("l1", "{outside}"), linkEntry("l2", "l1")},
                 {fileEntry("l2/evil.txt", "x")}}),
    caseLabel<LinkCase>);

using ditto_HostileDisk = Hostile<int>;

TEST_F(ditto_HostileDisk, LinkAlreadyInTheDestinationIsNotFollowed)
{
    fs::create_symlink(outside(), target() / "link");
    buildZip(archive(), {fileEntry("link/evil.txt", "x"), folderEntry("link/evildir/"), fileEntry("ok.txt", "ok")});
    Snapshot before = everythingElse();

    ProcessResult result = extractToTarget();

    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ(before, everythingElse());
    EXPECT_EQ("ok", ReadFile(target() / "ok.txt"));
}

TEST_F(ditto_HostileDisk, LaterEntryReplacesALinkInsteadOfWritingThroughIt)
{
    // A file entry over a link to an outside file, and a link entry over a
    // file: each replaces what is there, and nothing outside changes.
    buildZip(archive(), {linkEntry("f", (outside() / "existing.txt").string()), fileEntry("f", "mine\n"),
                         fileEntry("g", "plain\n"), linkEntry("g", "f")});
    Snapshot before = everythingElse();

    ProcessResult result = extractToTarget();

    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(before, everythingElse());
    Snapshot extracted = takeSnapshot(target());
    EXPECT_EQ('f', extracted["f"].type);
    EXPECT_EQ("mine\n", extracted["f"].content);
    EXPECT_EQ('l', extracted["g"].type);
    EXPECT_EQ("f", extracted["g"].content);
}

} // namespace
} // namespace ditto_test

namespace ditto_test {
namespace {

TEST_F(DittoTest, NeverReplacesTheArchiveItIsReading)
{
    // The launcher downloads into the folder it unpacks into: an entry named
    // like the archive must not replace it.
    std::filesystem::create_directories(destination());
    std::filesystem::path inside = destination() / "updatedata.zip";
    buildZip(inside, {fileEntry("updatedata.zip", "replaced"), fileEntry("ok.txt", "ok")});
    std::string const before = ReadFile(inside);

    ProcessResult result = runDitto({"-x", "-k", inside.string(), destination().string()});

    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("archive being extracted")) << result.err;
    EXPECT_EQ(before, ReadFile(inside));
    EXPECT_EQ("ok", ReadFile(destination() / "ok.txt"));
}

TEST_F(DittoTest, NeverReplacesAnotherLinkToTheArchive)
{
    // The archive lies outside, but a second name of it waits in a folder
    // below the destination: that folder is checked too.
    std::filesystem::path archive = destination().parent_path() / "outside.zip";
    buildZip(archive, {fileEntry("sub/linked.zip", "replaced"), fileEntry("sub/ok.txt", "ok")});
    std::filesystem::create_directories(destination() / "sub");
    std::filesystem::create_hard_link(archive, destination() / "sub" / "linked.zip");
    std::string const before = ReadFile(archive);

    ProcessResult result = runDitto({"-x", "-k", archive.string(), destination().string()});

    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("archive being extracted")) << result.err;
    EXPECT_EQ(before, ReadFile(destination() / "sub" / "linked.zip"));
    EXPECT_EQ("ok", ReadFile(destination() / "sub" / "ok.txt"));
}

} // namespace
} // namespace ditto_test
