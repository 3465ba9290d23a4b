// A destination that fills up while a large entry is written on ditto's
// writing thread: the entry fails and leaves nothing under its name,
// and the next large entry is written whole once there is room again.
#include "ArchiveBuilder.h"
#include "DittoFixture.h"
#include "e2e/PrivateMounts.h"

#include <filesystem>

namespace ditto_test {
namespace {

TEST_F(DittoTest, AFullDiskFailsTheEntryItStoppedAndNoOther)
{
    if (!e2e::PrivateMountsAvailable())
        GTEST_SKIP() << "no mounts of our own here";
    std::filesystem::create_directories(destination());
    e2e::Mount disk = e2e::Mount::Tmpfs(destination(), 2 << 20);
    std::string const tooBig(3 << 20, 'x');
    std::string const fits((3 << 20) / 2, 'y');
    buildZip(archive(), {fileEntry("first.txt", "first"), fileEntry("big.bin", tooBig),
                         fileEntry("fits.bin", fits), fileEntry("last.txt", "last")});

    ProcessResult result = extract();

    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("big.bin")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("cannot write")) << result.err;
    Snapshot extracted = takeSnapshot(destination());
    EXPECT_EQ(0u, extracted.count("big.bin"));
    EXPECT_EQ(fits, extracted["fits.bin"].content);
    EXPECT_EQ("first", extracted["first.txt"].content);
    EXPECT_EQ("last", extracted["last.txt"].content);
    EXPECT_EQ(3u, extracted.size()) << ::testing::PrintToString(namesOf(extracted));
}

} // namespace
} // namespace ditto_test
