// The one owner of a file descriptor: each descriptor it is given is closed
// exactly once, by whoever holds it last, and never one it gave away.

#include "UniqueFd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

bool IsOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

int OpenNull()
{
    int const fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
}

TEST(UniqueFd, ClosesWhatItHoldsWhenItGoes)
{
    int const fd = OpenNull();
    {
        base::UniqueFd owner(fd);
        EXPECT_TRUE(owner.valid());
        EXPECT_EQ(fd, owner.get());
    }
    EXPECT_FALSE(IsOpen(fd));
}

TEST(UniqueFd, AMoveHandsTheDescriptorOnOnce)
{
    int const a = OpenNull();
    int const b = OpenNull();
    {
        base::UniqueFd first(a);
        base::UniqueFd second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(a, second.get());
        base::UniqueFd third(b);
        // Taking another's closes the one held.
        third = std::move(second);
        EXPECT_FALSE(IsOpen(b));
        EXPECT_TRUE(IsOpen(a));
        EXPECT_EQ(a, third.get());
    }
    EXPECT_FALSE(IsOpen(a));
}

TEST(UniqueFd, WhatItReleasesStaysOpen)
{
    int const fd = OpenNull();
    {
        base::UniqueFd owner(fd);
        EXPECT_EQ(fd, owner.release());
        EXPECT_FALSE(owner.valid());
    }
    EXPECT_TRUE(IsOpen(fd));
    ::close(fd);
}

TEST(UniqueFd, ResetClosesTheOldOneAndHoldsTheNew)
{
    int const a = OpenNull();
    int const b = OpenNull();
    base::UniqueFd owner(a);
    owner.reset(b);
    EXPECT_FALSE(IsOpen(a));
    EXPECT_TRUE(IsOpen(b));
    owner.reset();
    EXPECT_FALSE(IsOpen(b));
    EXPECT_FALSE(owner.valid());
}

// close() says whether the close failed, and the descriptor is gone either
// way: the destructor closes nothing a second time.
TEST(UniqueFd, CloseReportsTheErrorOnce)
{
    int const fd = OpenNull();
    base::UniqueFd owner(fd);
    EXPECT_EQ(0, owner.close());
    EXPECT_FALSE(IsOpen(fd));
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(0, owner.close());

    int const pipeEnds[2] = {OpenNull(), OpenNull()};
    base::UniqueFd stale(pipeEnds[0]);
    ::close(pipeEnds[0]); // closed behind its back
    EXPECT_EQ(EBADF, stale.close());
    ::close(pipeEnds[1]);
}

}
