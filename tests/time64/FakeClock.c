/* Preloaded into a test to set the wall clock past 2038, which a test cannot
 * do to the machine's own clock. TARNHOLT_FAKE_NOW (seconds since 1970) is
 * the time when the process starts, and the clock runs on from there. The
 * monotonic clocks are left alone, as on a machine whose clock reads 2040.
 * The 32-bit calls answer as glibc does then: -1 with EOVERFLOW, so code
 * still on them shows up.
 *
 * No <time.h> here: with _TIME_BITS=64 its names are the 64-bit calls, and
 * this file defines both kinds. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

enum { kRealtime = 0, kRealtimeCoarse = 5, kRealtimeAlarm = 8, kTai = 11 };

struct Timespec64 {
    int64_t sec;
    int32_t nsec;
    int32_t padding;
};
struct Timeval64 {
    int64_t sec;
    int64_t usec;
};

typedef int (*ClockGettime64)(int, struct Timespec64*);
typedef int (*Gettimeofday64)(struct Timeval64*, void*);
typedef int (*ClockGettime32)(int, void*);

static int64_t offset;

static int IsWallClock(int clock)
{
    return clock == kRealtime || clock == kRealtimeCoarse || clock == kRealtimeAlarm || clock == kTai;
}

static ClockGettime64 RealClockGettime64(void)
{
    static ClockGettime64 real;
    if (!real)
        real = (ClockGettime64)dlsym(RTLD_NEXT, "__clock_gettime64");
    return real;
}

__attribute__((constructor)) static void StartClock(void)
{
    char const* now = getenv("TARNHOLT_FAKE_NOW");
    struct Timespec64 real;
    if (now && RealClockGettime64()(kRealtime, &real) == 0)
        offset = strtoll(now, 0, 10) - real.sec;
}

int __clock_gettime64(int clock, struct Timespec64* ts)
{
    int const result = RealClockGettime64()(clock, ts);
    if (result == 0 && IsWallClock(clock))
        ts->sec += offset;
    return result;
}

int64_t __time64(int64_t* out)
{
    struct Timespec64 ts;
    if (__clock_gettime64(kRealtime, &ts) != 0)
        return -1;
    if (out)
        *out = ts.sec;
    return ts.sec;
}

int __gettimeofday64(struct Timeval64* tv, void* zone)
{
    static Gettimeofday64 real;
    if (!real)
        real = (Gettimeofday64)dlsym(RTLD_NEXT, "__gettimeofday64");
    int const result = real(tv, zone);
    if (result == 0 && tv)
        tv->sec += offset;
    return result;
}

int clock_gettime(int clock, void* ts)
{
    static ClockGettime32 real;
    if (IsWallClock(clock) && offset != 0) {
        errno = EOVERFLOW;
        return -1;
    }
    if (!real)
        real = (ClockGettime32)dlsym(RTLD_NEXT, "clock_gettime");
    return real(clock, ts);
}

int32_t time(int32_t* out)
{
    (void)out;
    errno = EOVERFLOW;
    return -1;
}

int gettimeofday(void* tv, void* zone)
{
    (void)tv;
    (void)zone;
    errno = EOVERFLOW;
    return -1;
}
