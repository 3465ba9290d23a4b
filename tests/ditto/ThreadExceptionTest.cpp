// An exception on either of ditto's threads, raised by a preloaded library
// in the middle of a large file: ditto says so in one line, leaves no
// cut-short file under the entry's name (nor its temporary, nor a change
// to the file it would have replaced) and exits 1.
#include "ArchiveBuilder.h"
#include "DittoFixture.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace ditto_test {
namespace {

struct ExceptionCase {
    std::string label;
    std::string throwOn; // see ThrowOnce.cpp
    bool replaces = false; // the destination already holds the large file
    std::string line;      // all ditto says
};

using ThreadException = DittoCaseTest<ExceptionCase>;

TEST_P(ThreadException, EndsInOneLineWithNoCutShortFile)
{
    const ExceptionCase& c = GetParam();
    // Far larger than the buffers between the threads, so the reading
    // thread is still inside it when the writing thread has begun it.
    ZipEntry big = fileEntry("big.bin", noiseBytes(8 << 20, 3));
    big.deflate = true;
    buildZip(archive(), {fileEntry("first.txt", "first"), big, fileEntry("last.txt", "last")});
    if (c.replaces) {
        std::filesystem::create_directories(destination());
        WriteFile(destination() / "big.bin", "old");
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> environment{
        "LD_PRELOAD=" TARNHOLT_THROW_ONCE_LIBRARY, "DITTO_THROW_ON=" + c.throwOn,
        // first.txt takes one write, so the second is big.bin's first piece.
        "DITTO_THROW_AFTER_WRITES=2",
        // The library comes before the sanitizer's runtime in a sanitized build.
        std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};

    ProcessResult result = runDitto({"-x", "-k", archive().string(), destination().string()}, 0, environment);

    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ(c.line + "\n", result.err);
    Snapshot extracted = takeSnapshot(destination());
    std::set<std::string> names{"first.txt"};
    if (c.replaces)
        names.insert("big.bin");
    EXPECT_EQ(names, namesOf(extracted));
    EXPECT_EQ("first", extracted["first.txt"].content);
    // Not EXPECT_EQ: a failure would print megabytes.
    if (c.replaces) {
        EXPECT_TRUE(extracted["big.bin"].content == "old") << "big.bin was changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ditto, ThreadException,
    ::testing::Values(ExceptionCase{"writer", "write", false, "ditto: stopped: injected failure"},
                      ExceptionCase{"writer_replacing", "write", true, "ditto: stopped: injected failure"},
                      ExceptionCase{"reader", "reader", false, "ditto: stopped: out of memory"},
                      ExceptionCase{"reader_replacing", "reader", true, "ditto: stopped: out of memory"}),
    caseLabel<ExceptionCase>);

} // namespace
} // namespace ditto_test
