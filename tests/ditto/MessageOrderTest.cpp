// Messages come in archive order, whichever thread finds the fault: names
// are refused and links read while the archive is read, file data is
// checked and written behind it. A log whose lines are out of order sends
// whoever reads it after the wrong entry.
#include "ArchiveBuilder.h"
#include "DittoFixture.h"

#include <sstream>
#include <string>
#include <vector>

namespace ditto_test {
namespace {

ZipEntry corrupted(ZipEntry entry)
{
    entry.corrupt = true;
    return entry;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct OrderCase {
    std::string label;
    std::vector<ZipEntry> entries;
    std::vector<std::string> starts; // how each line of stderr starts, in order
};

using MessageOrder = DittoCaseTest<OrderCase>;

TEST_P(MessageOrder, FollowsTheArchive)
{
    const OrderCase& c = GetParam();
    buildZip(archive(), c.entries);

    ProcessResult result = extract();

    EXPECT_EQ(1, result.exitCode);
    std::vector<std::string> lines = linesOf(result.err);
    ASSERT_EQ(c.starts.size(), lines.size()) << result.err;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(c.starts[i], lines[i].substr(0, c.starts[i].size())) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    ditto, MessageOrder,
    ::testing::Values(
        OrderCase{"damaged_then_refused",
                  {corrupted(fileEntry("a-damaged.txt", "damaged")), fileEntry("../b-escape.txt", "b"),
                   fileEntry("c-last.txt", "c")},
                  {"ditto: 'a-damaged.txt': ", "ditto: refusing entry '../b-escape.txt': "}},
        OrderCase{"damaged_between_refused",
                  {fileEntry("../a.txt", "a"), corrupted(fileEntry("b.txt", "damaged")), fileEntry("/c.txt", "c")},
                  {"ditto: refusing entry '../a.txt': ", "ditto: 'b.txt': ", "ditto: refusing entry '/c.txt': "}},
        // Large enough to pass through several of the buffers between the threads.
        OrderCase{"large_damaged_then_refused",
                  {corrupted(fileEntry("a.bin", noiseBytes(1500 * 1024, 7))), fileEntry("../b.txt", "b")},
                  {"ditto: 'a.bin': ", "ditto: refusing entry '../b.txt': "}},
        OrderCase{"damaged_then_empty_link",
                  {corrupted(fileEntry("a.txt", "damaged")), linkEntry("b-link", "")},
                  {"ditto: 'a.txt': ", "ditto: 'b-link': symbolic link with an empty or too long target"}},
        OrderCase{"damaged_link_between_damaged_files",
                  {corrupted(fileEntry("a.txt", "damaged")), corrupted(linkEntry("b-link", "a.txt-and-more")),
                   corrupted(fileEntry("c.txt", "damaged too"))},
                  {"ditto: 'a.txt': ", "ditto: 'b-link': ", "ditto: 'c.txt': "}},
        // A damaged entry far larger than the ones after it, which are done
        // long before it, and more damaged entries than there are workers.
        OrderCase{"many_damaged_behind_a_large_one",
                  [] {
                      std::vector<ZipEntry> entries{corrupted(fileEntry("a.bin", noiseBytes(3 << 20, 9)))};
                      for (char c = 'b'; c <= 'u'; ++c)
                          entries.push_back(corrupted(fileEntry(std::string(1, c) + ".txt", "damaged")));
                      return entries;
                  }(),
                  [] {
                      std::vector<std::string> starts{"ditto: 'a.bin': "};
                      for (char c = 'b'; c <= 'u'; ++c)
                          starts.push_back("ditto: '" + std::string(1, c) + ".txt': ");
                      return starts;
                  }()},
        // A fault only the writing thread can see, then one the reading thread sees.
        OrderCase{"unreachable_folder_then_refused",
                  {fileEntry("a", "a file"), fileEntry("a/b.txt", "b"), fileEntry("../c.txt", "c")},
                  {"ditto: 'a/b.txt': cannot reach its folder", "ditto: refusing entry '../c.txt': "}}),
    caseLabel<OrderCase>);

} // namespace
} // namespace ditto_test
