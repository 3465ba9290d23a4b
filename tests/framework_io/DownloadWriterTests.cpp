#include "support/ScratchFolder.h"

#include "DownloadWriter.h"
#include "e2e/PrivateMounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace fwtest {

using testsupport::ReadFile;
using testsupport::ScratchFolder;

namespace {

std::string PieceText(int i, size_t size)
{
    return std::string(size, static_cast<char>('a' + i % 26));
}

// Pieces of up to two and a half buffers of 64 bytes (a piece longer than a
// buffer is split, in order), each spoilt as soon as it is handed over: it
// is the caller's again at once. Returns what was written.
std::string WriteUnevenPieces(fw::DownloadWriter& writer)
{
    std::string written;
    for (int i = 0; i < 40; ++i) {
        std::string text = PieceText(i, static_cast<size_t>(1 + i * 4));
        written += text;
        writer.write(text.data(), text.size());
        std::fill(text.begin(), text.end(), '!');
    }
    return written;
}

TEST(DownloadWriter, WritesPiecesInOrderAcrossItsBuffers)
{
    ScratchFolder scratch;
    int const fd = ::open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string expected;
    {
        fw::DownloadWriter writer(fd, 64, 2);
        expected = WriteUnevenPieces(writer);
        EXPECT_EQ(writer.finish(), 0);
        EXPECT_FALSE(writer.failed());
    }
    ::close(fd);
    EXPECT_EQ(ReadFile(scratch / "out"), expected);
}

TEST(DownloadWriter, WritesWhatIsQueuedBeforeItGoes)
{
    ScratchFolder scratch;
    int const fd = ::open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string expected;
    {
        fw::DownloadWriter writer(fd, 1024, 4);
        for (int i = 0; i < 8; ++i) {
            std::string const text = PieceText(i, 1000);
            expected += text;
            writer.write(text.data(), text.size());
        }
    }
    ::close(fd);
    EXPECT_EQ(ReadFile(scratch / "out"), expected);
}

// A tap sees every byte in order, on a thread other than the one that
// receives, and has seen them all once finish returns.
TEST(DownloadWriter, ATapSeesEveryByteInOrderOnAThreadOfItsOwn)
{
    ScratchFolder scratch;
    int const fd = ::open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string tapped, expected;
    std::mutex mutex;
    bool onCallersThread = false;
    auto const caller = std::this_thread::get_id();
    {
        fw::DownloadWriter writer(fd, 64, 2, [&](char const* bytes, size_t length) {
            std::lock_guard<std::mutex> lock(mutex);
            tapped.append(bytes, length);
            onCallersThread = onCallersThread || std::this_thread::get_id() == caller;
        });
        expected = WriteUnevenPieces(writer);
        EXPECT_EQ(writer.finish(), 0);
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(tapped, expected);
    }
    ::close(fd);
    EXPECT_FALSE(onCallersThread);
    EXPECT_EQ(ReadFile(scratch / "out"), expected);
}

// The disk fills during the download: the first failed write is reported,
// what was written before it stays in order, and nothing is written after
// it, even once there is room again.
TEST(DownloadWriter, ADiskThatFillsStopsTheWritesAtTheFirstFailure)
{
    if (!e2e::PrivateMountsAvailable())
        GTEST_SKIP() << "no mounts of our own here";
    ScratchFolder scratch;
    std::filesystem::path const disk = scratch / "disk";
    std::filesystem::create_directory(disk);
    e2e::Mount mount = e2e::Mount::Tmpfs(disk, 1 << 20);
    testsupport::WriteFile(disk / "filler", std::string(256 << 10, 'f'));
    int const fd = ::open((disk / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);

    size_t const pieceSize = 64 << 10;
    std::string sent;
    {
        fw::DownloadWriter writer(fd, pieceSize, 4);
        for (int i = 0; i < 32; ++i) {
            std::string const text = PieceText(i, pieceSize);
            sent += text;
            writer.write(text.data(), text.size());
        }
        EXPECT_EQ(writer.finish(), ENOSPC);
        EXPECT_TRUE(writer.failed());
        uintmax_t const sizeAtFailure = std::filesystem::file_size(disk / "out");

        std::filesystem::remove(disk / "filler");
        std::string const later = PieceText(99, pieceSize);
        writer.write(later.data(), later.size());
        EXPECT_EQ(writer.finish(), ENOSPC);
        EXPECT_TRUE(writer.failed());
        EXPECT_EQ(std::filesystem::file_size(disk / "out"), sizeAtFailure);
    }
    ::close(fd);
    std::string const written = ReadFile(disk / "out");
    EXPECT_GT(written.size(), 0u);
    EXPECT_LT(written.size(), sent.size());
    EXPECT_TRUE(written == sent.substr(0, written.size())) << "the file is no prefix of what was sent";
}

}

}
