#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace testsupport {

// Sets the process's time zone for as long as it lives (a POSIX rule such as
// "UTC0" needs no zone database), then puts the caller's back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(char const* zone)
    {
        if (char const* tz = std::getenv("TZ"))
            saved_ = tz;
        set(zone);
    }
    ~ScopedTimeZone()
    {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(ScopedTimeZone const&) = delete;
    ScopedTimeZone& operator=(ScopedTimeZone const&) = delete;

    static void set(char const* zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

}
