#include "support/ScratchFolder.h"

#include "DownloadWriter.h"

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

// Fills a blank piece with `text` and queues it.
fw::String Queue(fw::DownloadWriter& writer, std::string const& text)
{
    fw::String piece = writer.blank();
    std::memcpy(const_cast<char*>(piece.data()), text.data(), text.size());
    fw::SetHostStringLength(piece.get(), static_cast<int32_t>(text.size()));
    writer.submit(piece);
    return piece;
}

TEST(DownloadWriter, WritesPiecesInOrderAndNeverReusesOneStillHeld)
{
    ScratchFolder scratch;
    int const fd = ::open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string expected;
    std::vector<fw::String> held;
    {
        fw::DownloadWriter writer(fd, 64, 2);
        for (int i = 0; i < 40; ++i) {
            std::string const text(static_cast<size_t>(1 + i % 64), static_cast<char>('a' + i % 26));
            expected += text;
            fw::String piece = Queue(writer, text);
            if (i % 3 == 0)
                held.push_back(piece);
        }
        EXPECT_EQ(writer.finish(), 0);
        EXPECT_FALSE(writer.failed());
    }
    ::close(fd);
    EXPECT_EQ(ReadFile(scratch / "out"), expected);
    for (size_t k = 0; k < held.size(); ++k) {
        int const i = static_cast<int>(k) * 3;
        EXPECT_EQ(held[k].str(), std::string(static_cast<size_t>(1 + i % 64), static_cast<char>('a' + i % 26)));
    }
}

TEST(DownloadWriter, AFailedWriteIsReportedAndWhatFollowsIsDropped)
{
    int const fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    {
        fw::DownloadWriter writer(fd, 16, 4);
        Queue(writer, "first");
        Queue(writer, "second");
        EXPECT_EQ(writer.finish(), ENOSPC);
        EXPECT_TRUE(writer.failed());
    }
    ::close(fd);
}

}

}
