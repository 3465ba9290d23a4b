#pragma once

// When to start the download again after it failed. The first restart is
// immediate. While attempts keep failing without getting further into the
// archive than the best attempt before them, each one waits longer: 0.5 s,
// doubling up to 30 s, each wait spread by about 20 % either way so that
// many players cut off by the same server trouble do not all come back at
// the same moment. An attempt that gets further than every earlier one makes
// the next restart immediate again: the trouble may be over. A server that
// said how long to stay away (Retry-After) is left alone at least that
// long, up to the longest wait.

#include <cstdint>
#include <functional>
#include <optional>

namespace tarnholt {

class DownloadBackoff {
public:
    static constexpr int32_t kFirstWaitMs = 500;
    static constexpr int32_t kLongestWaitMs = 30000;

    // `random` gives a number from 0 up to, not including, 1; by default the
    // framework's rnd.
    explicit DownloadBackoff(std::function<double()> random = {});

    // The attempt that just failed had received `reached` bytes of the
    // archive; the server may have asked for `retryAfterSeconds`. Returns
    // how many milliseconds to wait before the next one.
    int32_t failed(uint64_t reached, std::optional<uint32_t> retryAfterSeconds = std::nullopt);

private:
    std::function<double()> random_;
    bool anyFailed_ = false;
    uint64_t best_ = 0;
    int32_t nextWaitMs_ = kFirstWaitMs;
};

}
