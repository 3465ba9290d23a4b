// Dates after January 2038, where a 32-bit time_t ends: the framework's Date
// and the dates of a FolderItem.
#include "support/ScopedTimeZone.h"
#include "support/ScratchFolder.h"

#include "Date.h"
#include "FolderItem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace fwtest {
namespace {

using testsupport::ScratchFolder;

// One case: the local fields in zone and the time_t they must equal. label names the test
// instance.
struct Moment {
    char const* label;
    char const* zone; // a POSIX rule, so no zone database is needed
    int32_t year, month, day, hour, minute, second;
    std::time_t time;
};

// Each test runs in the case's zone and puts the caller's back.
class DatesPast2038 : public ::testing::TestWithParam<Moment> {
protected:
    // Starts from time 0 and then sets every field, so the result depends only on m and not on the
    // current clock.
    static fw::Ref<fw::Date> FieldByField(Moment const& m)
    {
        auto date = fw::New<fw::Date>(std::time_t(0));
        date->setYear(m.year);
        date->setMonth(m.month);
        date->setDay(m.day);
        date->setHour(m.hour);
        date->setMinute(m.minute);
        date->setSecond(m.second);
        return date;
    }

    static void ExpectFields(fw::Date const& d, Moment const& m)
    {
        EXPECT_EQ(d.Year(), m.year);
        EXPECT_EQ(d.Month(), m.month);
        EXPECT_EQ(d.Day(), m.day);
        EXPECT_EQ(d.Hour(), m.hour);
        EXPECT_EQ(d.Minute(), m.minute);
        EXPECT_EQ(d.Second(), m.second);
    }

    // Built before the test body runs, so FieldByField and Date(m.time) both work in the case's
    // zone.
    testsupport::ScopedTimeZone zone_{GetParam().zone};
    ScratchFolder scratch;
};

TEST_P(DatesPast2038, ADateReadsBackTheMomentItWasSetTo)
{
    Moment const& m = GetParam();
    auto date = FieldByField(m);
    // moment gives the time as an optional. Here it must hold exactly m.time, for instance
    // 2147483648, the first second a signed 32-bit time_t cannot hold.
    EXPECT_EQ(date->moment(), std::optional<std::time_t>(m.time));
    ExpectFields(fw::Date(m.time), m);
}

TEST_P(DatesPast2038, AFileKeepsTheModificationDateItWasGiven)
{
    Moment const& m = GetParam();
    auto file = fw::New<fw::FolderItem>(scratch.write("file", "x").string());
    auto folder = fw::New<fw::FolderItem>(scratch.path().string());
    // Runs for both a file and a folder, so both kinds of item must take the date.
    for (auto const& item : {file, folder}) {
        item->setModificationDate(FieldByField(m).get());
        EXPECT_EQ(item->LastErrorCode(), 0);
        struct stat st {};
        ASSERT_EQ(::stat(item->path().c_str(), &st), 0);
        // Checks the system's own mtime, not only the FolderItem's reading of it.
        EXPECT_EQ(st.st_mtime, m.time) << item->path();
        auto read = item->ModificationDate();
        ASSERT_TRUE(read);
        ExpectFields(*read, m);
    }
}

// The cases cover the first second past signed 32 bits, a leap day, a summer-time zone, the end of
// 2100, the first second past unsigned 32 bits, and 2107-12-31 23:59:58.
INSTANTIATE_TEST_SUITE_P(
    Moments, DatesPast2038,
    ::testing::Values(Moment{"FirstSecondPast32Bits", "UTC0", 2038, 1, 19, 3, 14, 8, 2147483648},
                      Moment{"LeapDay2040", "UTC0", 2040, 2, 29, 12, 30, 4, 2214131404},
                      Moment{"SummerTime2040", "CET-1CEST,M3.5.0,M10.5.0/3", 2040, 7, 1, 12, 0, 0, 2224749600},
                      Moment{"LastSecondOf2100", "UTC0", 2100, 12, 31, 23, 59, 58, 4133980798},
                      Moment{"PastUnsigned32Bits", "UTC0", 2106, 2, 7, 6, 28, 16, 4294967296},
                      Moment{"LastZipDate", "UTC0", 2107, 12, 31, 23, 59, 58, 4354819198}),
    [](::testing::TestParamInfo<Moment> const& info) { return std::string(info.param.label); });

// A date no time_t can hold used to reach the file as -1, 31 December 1969.
TEST(DateOutOfRange, IsRefusedAndLeavesTheFileAlone)
{
    ScratchFolder scratch;
    auto file = fw::New<fw::FolderItem>(scratch.write("file", "x").string());
    struct stat before {};
    ASSERT_EQ(::stat(file->path().c_str(), &before), 0);

    auto date = fw::New<fw::Date>(std::time_t(0));
    // Month INT32_MAX of year INT32_MAX lies beyond any time_t, so moment gives nullopt.
    date->setYear(INT32_MAX);
    date->setMonth(INT32_MAX);
    EXPECT_EQ(date->moment(), std::nullopt);
    file->setModificationDate(date.get());

    // setModificationDate records EOVERFLOW as the item's last error instead of raising, and the
    // file's mtime is unchanged.
    EXPECT_EQ(file->LastErrorCode(), EOVERFLOW);
    struct stat after {};
    ASSERT_EQ(::stat(file->path().c_str(), &after), 0);
    EXPECT_EQ(after.st_mtime, before.st_mtime);
}

// Run with the clock set past 2038 (the time64 tests preload a clock that
// says so); elsewhere there is nothing to see.
TEST(ClockPast2038, NowIsPast2038)
{
    // The variable holds the fake clock's time in seconds. Without it the test is skipped.
    if (!std::getenv("TARNHOLT_FAKE_NOW"))
        GTEST_SKIP() << "the clock is not set past 2038";
    std::time_t const expected = std::strtoll(std::getenv("TARNHOLT_FAKE_NOW"), nullptr, 10);
    ASSERT_GT(expected, std::time_t(INT32_MAX));
    std::time_t const now = std::time(nullptr);
    EXPECT_GE(now, expected);
    // Now must fall within 600 seconds after the fake time, which leaves room for the time since
    // that clock was set.
    EXPECT_LT(now, expected + 600);
    std::optional<std::time_t> const moment = fw::Date().moment();
    ASSERT_TRUE(moment);
    EXPECT_GE(*moment, expected);
    // The Date is read after now, so it may be up to one second ahead of it.
    EXPECT_LE(*moment, now + 1);
}

}
}
