#include "support/ScratchFolder.h"

#include "WriteBehind.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace fwtest {

using testsupport::ReadFile;
using testsupport::ScratchFolder;

namespace {

void Hand(fw::WriteBehind& writer, int fd, std::string const& text)
{
    char* buffer = writer.borrow();
    std::memcpy(buffer, text.data(), text.size());
    writer.write(fd, buffer, text.size());
}

int Create(ScratchFolder const& scratch, char const* name)
{
    return ::open((scratch / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// More pieces than buffers, to two files in turn: each file gets its own in
// the order they were handed over, and borrowing waits for a free buffer.
TEST(WriteBehind, WritesEachFileInOrderWithFewBuffers)
{
    ScratchFolder scratch;
    int const a = Create(scratch, "a");
    int const b = Create(scratch, "b");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::string expectA, expectB;
    {
        fw::WriteBehind writer(32, 2);
        for (int i = 0; i < 200; ++i) {
            std::string const text(static_cast<size_t>(1 + i % 32), static_cast<char>('a' + i % 26));
            (i % 2 ? expectB : expectA) += text;
            Hand(writer, i % 2 ? b : a, text);
        }
        EXPECT_EQ(0, writer.finish());
        Hand(writer, a, "tail");
        expectA += "tail";
        // The destructor writes what is still queued.
    }
    ::close(a);
    ::close(b);
    EXPECT_EQ(expectA, ReadFile(scratch / "a"));
    EXPECT_EQ(expectB, ReadFile(scratch / "b"));
}

// A write that fails is told once, and what was queued behind it is not
// written, even to another file; after that the writer works again.
TEST(WriteBehind, AFailureIsToldOnceAndWhatFollowsItIsDropped)
{
    ScratchFolder scratch;
    int const good = Create(scratch, "good");
    int const readOnly = ::open((scratch / "good").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(good, 0);
    ASSERT_GE(readOnly, 0);
    {
        fw::WriteBehind writer(16, 4);
        Hand(writer, readOnly, "fails");
        Hand(writer, good, "dropped");
        EXPECT_EQ(EBADF, writer.finish());
        EXPECT_EQ(0, writer.error());
        EXPECT_EQ("", ReadFile(scratch / "good"));

        Hand(writer, readOnly, "fails again");
        writer.finish();
        Hand(writer, good, "written");
        EXPECT_EQ(0, writer.finish());
    }
    ::close(good);
    ::close(readOnly);
    EXPECT_EQ("written", ReadFile(scratch / "good"));
}

TEST(WriteBehind, ABufferGivenBackIsNotWritten)
{
    ScratchFolder scratch;
    int const fd = Create(scratch, "out");
    ASSERT_GE(fd, 0);
    {
        fw::WriteBehind writer(8, 1);
        char* buffer = writer.borrow();
        std::memcpy(buffer, "unused", 6);
        writer.giveBack(buffer);
        Hand(writer, fd, "used"); // the only buffer, free again
        EXPECT_EQ(0, writer.finish());
    }
    ::close(fd);
    EXPECT_EQ("used", ReadFile(scratch / "out"));
}

// Starting the files' write-back as they are written changes nothing of
// what is written, and each descriptor handed over for it is closed, even
// behind a write that failed (whose followers are dropped).
TEST(WriteBehind, WriteBackLeavesTheBytesAndClosesWhatItWasGiven)
{
    ScratchFolder scratch;
    int const a = Create(scratch, "a");
    int const readOnly = ::open((scratch / "a").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(a, 0);
    ASSERT_GE(readOnly, 0);
    std::string expect;
    int handed[2] = {-1, -1};
    {
        fw::WriteBehind writer(32, 2);
        writer.startWriteBackEvery(64);
        for (int i = 0; i < 100; ++i) {
            std::string const text(static_cast<size_t>(1 + i % 32), static_cast<char>('a' + i % 26));
            expect += text;
            Hand(writer, a, text);
        }
        handed[0] = ::dup(a);
        writer.writeBack(base::UniqueFd(handed[0]));
        EXPECT_EQ(0, writer.finish());

        Hand(writer, readOnly, "fails");
        Hand(writer, a, "dropped");
        handed[1] = ::dup(a);
        writer.writeBack(base::UniqueFd(handed[1]));
        EXPECT_EQ(EBADF, writer.finish());
    }
    for (int fd : handed) {
        errno = 0;
        EXPECT_EQ(-1, ::fcntl(fd, F_GETFD)) << fd;
        EXPECT_EQ(EBADF, errno) << fd;
    }
    ::close(a);
    ::close(readOnly);
    EXPECT_EQ(expect, ReadFile(scratch / "a"));
}

}

}
