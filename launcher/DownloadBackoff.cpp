#include "DownloadBackoff.h"

#include "TextFunctions.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnholt {

DownloadBackoff::DownloadBackoff(std::function<double()> random)
    : random_(random ? std::move(random) : std::function<double()>(fw::rnd))
{
}

int32_t DownloadBackoff::failed(uint64_t reached, std::optional<uint32_t> retryAfterSeconds)
{
    // What the server asked for, within the longest wait: no server parks
    // the download for hours.
    uint64_t const askedMs = retryAfterSeconds ? uint64_t(*retryAfterSeconds) * 1000 : 0;
    int32_t const asked = static_cast<int32_t>(std::min<uint64_t>(askedMs, kLongestWaitMs));
    if (!anyFailed_ || reached > best_) {
        anyFailed_ = true;
        best_ = reached;
        nextWaitMs_ = kFirstWaitMs;
        return asked;
    }
    int32_t const wait = nextWaitMs_;
    nextWaitMs_ = std::min(kLongestWaitMs, nextWaitMs_ * 2);
    // From 80 % to 120 % of the wait.
    double const spread = 0.8 + 0.4 * std::clamp(random_(), 0.0, 1.0);
    return std::max(asked, static_cast<int32_t>(std::lround(wait * spread)));
}

}
