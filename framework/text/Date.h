#pragma once

// The framework's Date: a local date and time with Month counted 1-12.

#include "ClassInfo.h"
#include "Object.h"

#include <ctime>
#include <optional>

namespace fw {

class Date : public Object {
public:
    Date(); // now
    explicit Date(std::time_t t);
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    int32_t Second() const { return second_; }
    void setSecond(int32_t v) { second_ = v; }
    int32_t Minute() const { return minute_; }
    void setMinute(int32_t v) { minute_ = v; }
    int32_t Hour() const { return hour_; }
    void setHour(int32_t v) { hour_ = v; }
    int32_t Day() const { return day_; }
    void setDay(int32_t v) { day_ = v; }
    int32_t Month() const { return month_; }
    void setMonth(int32_t v) { month_ = v; }
    int32_t Year() const { return year_; }
    void setYear(int32_t v) { year_ = v; }

    // The local time the fields name (normalized like mktime does), or
    // nothing when no time_t can hold it.
    std::optional<std::time_t> moment() const;
    // As moment(), with -1 for a moment out of range.
    std::time_t toTime() const { return moment().value_or(std::time_t(-1)); }

private:
    int32_t second_ = 0, minute_ = 0, hour_ = 0, day_ = 1, month_ = 1, year_ = 1970;
};

}
