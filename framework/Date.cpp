/*
 * Converts between a std::time_t and local calendar fields (months counted from 1, years in full),
 * and publishes those six fields as integer properties of the Date class.
 */
#include "Date.h"

#include <algorithm>
#include <climits>

namespace fw {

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
    // If the conversion fails, the fields keep the values their member initializers gave them.
    if (!::localtime_r(&t, &tm))
        return;
    second_ = tm.tm_sec;
    minute_ = tm.tm_min;
    hour_ = tm.tm_hour;
    day_ = tm.tm_mday;
    month_ = tm.tm_mon + 1;
    year_ = tm.tm_year + 1900;
}

std::time_t Date::toTime() const
{
    std::tm tm{};
    tm.tm_sec = second_;
    tm.tm_min = minute_;
    tm.tm_hour = hour_;
    tm.tm_mday = day_;
    // struct tm counts months from 0 and years from 1900, so month 4 and year 2024 become tm_mon 3
    // and tm_year 124.
    tm.tm_mon = Offset(month_, -1);
    tm.tm_year = Offset(year_, -1900);
    tm.tm_isdst = -1; // let the zone rules decide
    // mktime normalizes out-of-range fields, so minute 75 rolls into the next hour; a time it
    // cannot represent comes back as -1.
    return std::mktime(&tm);
}

}
