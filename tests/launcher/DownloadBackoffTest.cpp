#include "DownloadBackoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using tarnholt::DownloadBackoff;

namespace {

struct Attempt {
    uint64_t reached; // bytes the failed attempt had received
    int32_t wait;     // expected wait before the next, in ms
    std::optional<uint32_t> retryAfter = std::nullopt; // what the server asked for, in seconds
};

struct BackoffCase {
    char const* name;
    double random; // what the random source gives: 0.5 is no jitter
    std::vector<Attempt> attempts;
};

class DownloadBackoffTest : public testing::TestWithParam<BackoffCase> {};

TEST_P(DownloadBackoffTest, WaitsGrowUntilAnAttemptGetsFurther)
{
    double const r = GetParam().random;
    DownloadBackoff backoff([r] { return r; });
    int n = 0;
    for (Attempt const& a : GetParam().attempts) {
        SCOPED_TRACE(++n);
        EXPECT_EQ(a.wait, backoff.failed(a.reached, a.retryAfter));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadBackoffTest, testing::Values(
    // The same drop every time: at once, then 0.5 s doubling to 30 s.
    BackoffCase{"SameDropEveryTime", 0.5,
                {{2000, 0}, {2000, 500}, {2000, 1000}, {2000, 2000}, {2000, 4000}, {2000, 8000},
                 {2000, 16000}, {2000, 30000}, {2000, 30000}, {2000, 30000}}},
    // Nothing ever arrives (a refused connection): the first restart is
    // still immediate.
    BackoffCase{"NothingArrives", 0.5, {{0, 0}, {0, 500}, {0, 1000}}},
    // A refusal after a partial attempt got somewhere is no progress.
    BackoffCase{"RefusedAfterTheFirstBytes", 0.5, {{2000, 0}, {0, 500}, {0, 1000}, {1999, 2000}}},
    // Further than ever: at once again, and the pauses start over.
    BackoffCase{"FurtherResets", 0.5,
                {{100, 0}, {100, 500}, {100, 1000}, {101, 0}, {50, 500}, {101, 1000}, {5000, 0}, {5000, 500}}},
    // Jitter: 80 % to 120 % of the wait, the cap included.
    BackoffCase{"JitterLow", 0.0, {{1, 0}, {1, 400}, {1, 800}, {1, 1600}}},
    BackoffCase{"JitterHigh", 0.999999,
                {{1, 0}, {1, 600}, {1, 1200}, {1, 2400}, {1, 4800}, {1, 9600}, {1, 19200}, {1, 36000}}},
    // A server that says how long to stay away is left alone that long,
    // even when the back-off would come back at once or sooner; the
    // back-off's own pauses go on growing behind it.
    BackoffCase{"RetryAfterOnTheFirstFailure", 0.5, {{0, 1000, 1}, {0, 500}}},
    BackoffCase{"RetryAfterAfterProgress", 0.5, {{10, 0}, {20, 2000, 2}, {20, 500}}},
    BackoffCase{"RetryAfterLongerThanThePause", 0.5, {{0, 0}, {0, 5000, 5}, {0, 1000}, {0, 2000, 1}}},
    BackoffCase{"RetryAfterWithinTheSpread", 0.999999, {{0, 0}, {0, 600, 0}, {0, 1200, 1}}},
    BackoffCase{"RetryAfterZero", 0.5, {{0, 0, 0}, {0, 500, 0}}},
    // Within the longest wait: an hour, or more than 32 bits hold, is 30 s.
    BackoffCase{"RetryAfterCapped", 0.5, {{0, 30000, 3600}, {0, 30000, 4294967295u}, {0, 1000}}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(DownloadBackoff, ThePausesSpreadWithTheRandomSource)
{
    std::vector<double> draws{0.0, 0.25, 0.75};
    size_t next = 0;
    DownloadBackoff backoff([&] { return draws[next++ % draws.size()]; });
    backoff.failed(10);
    std::vector<int32_t> waits;
    for (int i = 0; i < 3; ++i)
        waits.push_back(backoff.failed(10));
    EXPECT_EQ((std::vector<int32_t>{400, 900, 2200}), waits);
}

TEST(DownloadBackoff, TheDefaultSourceKeepsEveryWaitWithinTheSpread)
{
    DownloadBackoff backoff;
    EXPECT_EQ(0, backoff.failed(0));
    int32_t nominal = 500;
    for (int i = 0; i < 12; ++i) {
        int32_t const wait = backoff.failed(0);
        EXPECT_GE(wait, nominal * 8 / 10) << i;
        EXPECT_LE(wait, nominal * 12 / 10) << i;
        nominal = std::min(nominal * 2, 30000);
    }
}

}
