// The archive's hash: the same digest however the bytes come, and a kept
// part of the file fed first, as a resumed download will.

#include "signing/ArchiveDigest.h"
#include "support/ScratchFolder.h"
#include "support/StatementSigner.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarnholt;

namespace {

// Deterministic test bytes; the i / 7 term keeps the pattern from repeating every 256 bytes, so a
// piece fed at the wrong offset changes the digest. For i = 7: 7 * 131 + 1 = 918, and 918 & 0xFF =
// 150.
std::string Bytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return s;
}

TEST(ArchiveDigest, KnownDigests)
{
    ArchiveDigest empty;
    EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", empty.hex());
    ArchiveDigest abc;
    abc.add("abc", 3);
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", abc.hex());
    EXPECT_EQ(3u, abc.size());
}

TEST(ArchiveDigest, PiecesOfAnySizeGiveTheDigestOfTheWhole)
{
    std::string const bytes = Bytes(300000);
    ArchiveDigest digest;
    size_t at = 0;
    // Piece sizes grow as 1, 4, 13, 40, 121 and so on; after eleven pieces 132854 bytes are in,
    // and the twelfth, 265720, is cut by std::min to the 167146 bytes left.
    for (size_t piece = 1; at < bytes.size(); piece = piece * 3 + 1) {
        size_t const n = std::min(piece, bytes.size() - at);
        digest.add(bytes.data() + at, n);
        at += n;
    }
    EXPECT_EQ(testsupport::Sha256Hex(bytes), digest.hex());
    EXPECT_EQ(bytes.size(), digest.size());
}

TEST(ArchiveDigest, AKeptPartOfTheFileThenTheRest)
{
    testsupport::ScratchFolder scratch;
    std::string const bytes = Bytes(500000);
    // The file holds more than the part that is kept.
    auto const file = scratch.write("updatedata.zip", bytes.substr(0, 300000));
    ArchiveDigest digest;
    // Only the first 200000 of the file's 300000 bytes are fed; the rest comes from memory, and
    // size() counts both.
    ASSERT_TRUE(digest.addFilePrefix(file, 200000));
    digest.add(bytes.data() + 200000, bytes.size() - 200000);
    EXPECT_EQ(testsupport::Sha256Hex(bytes), digest.hex());
    EXPECT_EQ(bytes.size(), digest.size());
}

TEST(ArchiveDigest, AFileShorterThanThePartFeedsNothing)
{
    testsupport::ScratchFolder scratch;
    auto const file = scratch.write("updatedata.zip", "abc");
    ArchiveDigest digest;
    EXPECT_FALSE(digest.addFilePrefix(file, 4));
    EXPECT_FALSE(digest.addFilePrefix(scratch / "missing", 1));
    // Neither failed call fed any bytes, so the digest below matches the three-byte one from
    // KnownDigests.
    EXPECT_EQ(0u, digest.size());
    digest.add("abc", 3);
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", digest.hex());
}

}
