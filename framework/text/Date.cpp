#include "Date.h"

#include <algorithm>
#include <climits>

namespace fw {

// The fields reach far past January 2038 (zip dates run to 2107): the whole
// build asks for glibc's 64-bit time_t.
static_assert(sizeof(std::time_t) == 8, "build with _TIME_BITS=64");

namespace {
// Keeps far-out field values from overflowing the int fields of struct tm;
// mktime reports them as out of range instead.
int Offset(int32_t value, int64_t offset)
{
    return static_cast<int>(std::clamp<int64_t>(int64_t(value) + offset, INT_MIN, INT_MAX));
}
}

ClassInfo const& Date::Class()
{
    static ClassInfo const info("Date", &Object::Class(),
        {MakeProperty("Second", PropertyType::Integer, &Date::Second, &Date::setSecond),
         MakeProperty("Minute", PropertyType::Integer, &Date::Minute, &Date::setMinute),
         MakeProperty("Hour", PropertyType::Integer, &Date::Hour, &Date::setHour),
         MakeProperty("Day", PropertyType::Integer, &Date::Day, &Date::setDay),
         MakeProperty("Month", PropertyType::Integer, &Date::Month, &Date::setMonth),
         MakeProperty("Year", PropertyType::Integer, &Date::Year, &Date::setYear)});
    return info;
}

Date::Date()
    : Date(std::time(nullptr))
{
}

Date::Date(std::time_t t)
{
    std::tm tm{};
    if (!::localtime_r(&t, &tm))
        return;
    second_ = tm.tm_sec;
    minute_ = tm.tm_min;
    hour_ = tm.tm_hour;
    day_ = tm.tm_mday;
    month_ = tm.tm_mon + 1;
    year_ = tm.tm_year + 1900;
}

std::optional<std::time_t> Date::moment() const
{
    std::tm tm{};
    tm.tm_sec = second_;
    tm.tm_min = minute_;
    tm.tm_hour = hour_;
    tm.tm_mday = day_;
    tm.tm_mon = Offset(month_, -1);
    tm.tm_year = Offset(year_, -1900);
    // timegm leaves the fields alone when it fails, and -1 is also a real
    // moment (one second before 1970 in UTC): the weekday tells them apart.
    tm.tm_wday = -1;
    std::time_t const asUtc = ::timegm(&tm);
    if (tm.tm_wday < 0)
        return std::nullopt;
    // The fields are local time. mktime would re-read the zone file on every
    // call, a system call per date; the zone's offset from localtime_r (read
    // once) gives the same moment. A second pass settles a date on the other
    // side of a daylight-saving change from the first guess.
    std::time_t moment = asUtc;
    for (int pass = 0; pass < 2; ++pass) {
        std::tm local{};
        if (!::localtime_r(&moment, &local))
            return std::nullopt;
        moment = asUtc - local.tm_gmtoff;
    }
    return moment;
}

}
