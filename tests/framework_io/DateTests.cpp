/*
 * Tests fw::Date's conversion between a time_t and local calendar fields under fixed time zones.
 * Fields are read from a time, and toTime gives the time back, including across daylight saving.
 * Fields out of range are normalized, and the fields are also reachable as Integer properties
 * found by name. The DateTest fixture's ScopedTimeZone member puts each test in UTC, and zone
 * changes the zone partway through a test.
 */
#include "support/ScopedTimeZone.h"

#include "Date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace fwtest {
namespace {

// Runs each test in a known time zone, given as a POSIX rule so that no
// zone database is needed.
class DateTest : public ::testing::Test {
protected:
    static void zone(char const* tz) { testsupport::ScopedTimeZone::set(tz); }

private:
    // Default member initializer: each test starts in UTC, with no offset and no summer time.
    testsupport::ScopedTimeZone zone_{"UTC0"};
};

struct Fields {
    int32_t year, month, day, hour, minute, second;
};

void ExpectFields(fw::Date const& d, Fields f)
{
    EXPECT_EQ(d.Year(), f.year);
    EXPECT_EQ(d.Month(), f.month);
    EXPECT_EQ(d.Day(), f.day);
    EXPECT_EQ(d.Hour(), f.hour);
    EXPECT_EQ(d.Minute(), f.minute);
    EXPECT_EQ(d.Second(), f.second);
}

TEST_F(DateTest, FieldsOfATimeAreLocalWithMonthsFromOne)
{
    ExpectFields(fw::Date(0), {1970, 1, 1, 0, 0, 0});
    ExpectFields(fw::Date(981173106), {2001, 2, 3, 4, 5, 6});
    ExpectFields(fw::Date(1104537599), {2004, 12, 31, 23, 59, 59});
    zone("CET-1");
    // CET-1 is one hour east of UTC, so time 0 reads as 01:00 local.
    ExpectFields(fw::Date(0), {1970, 1, 1, 1, 0, 0});
}

TEST_F(DateTest, ToTimeGivesBackTheTime)
{
    for (std::time_t t : {std::time_t(0), std::time_t(981173106), std::time_t(1104537599)})
        EXPECT_EQ(fw::Date(t).toTime(), t);
}

TEST_F(DateTest, ToTimeFollowsDaylightSavingOfTheDate)
{
    // Central European rules: summer time from the last Sunday of March to
    // the last Sunday of October.
    zone("CET-1CEST,M3.5.0,M10.5.0/3");
    std::time_t const summer = 1000000000; // 2001-09-09 03:46:40 CEST
    std::time_t const winter = 980000000;  // 2001-01-20 15:13:20 CET
    ExpectFields(fw::Date(summer), {2001, 9, 9, 3, 46, 40});
    for (std::time_t t : {summer, winter})
        EXPECT_EQ(fw::Date(t).toTime(), t);
}

TEST_F(DateTest, ToTimeNormalizesFieldsOutOfRange)
{
    fw::Date d(0);
    d.setYear(2000);
    d.setMonth(13); // January of the next year
    d.setDay(1);
    EXPECT_EQ(d.toTime(), 978307200); // 2001-01-01 00:00:00
    // Far out of range is an error, not an overflow.
    d.setMonth(INT32_MIN);
    d.setYear(INT32_MIN);
    // With both the year and the month at INT32_MIN the result cannot be held, so toTime gives -1
    // rather than a wrapped time.
    EXPECT_EQ(d.toTime(), std::time_t(-1));
}

TEST_F(DateTest, ConstructedNowIsNow)
{
    std::time_t const before = std::time(nullptr);
    // Bracketed by two readings of std::time, so a clock tick between the calls still passes.
    std::time_t const now = fw::Date().toTime();
    std::time_t const after = std::time(nullptr);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST_F(DateTest, FieldsAreIntegerPropertiesByName)
{
    fw::Date d(0);
    fw::ClassInfo const& info = d.classInfo();
    EXPECT_EQ(info.name(), "Date");
    // Property names are given in mixed case, so findProperty must match them whatever their case.
    struct {
        char const* name;
        int32_t value;
    } const fields[] = {{"Year", 2001}, {"month", 2}, {"DAY", 3}, {"Hour", 4}, {"Minute", 5}, {"Second", 6}};
    for (auto const& f : fields) {
        fw::PropertyInfo const* p = info.findProperty(f.name);
        ASSERT_NE(p, nullptr) << f.name;
        EXPECT_EQ(p->type, fw::PropertyType::Integer);
        p->set(d, f.value);
        EXPECT_EQ(p->get(d), fw::Value(f.value)) << f.name;
    }
    // The six fields set by name give 2001-02-03 04:05:06 in UTC, the same time the first test
    // reads back.
    EXPECT_EQ(d.toTime(), 981173106);
}

}
}
