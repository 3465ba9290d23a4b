/*
 * Scales both counts down by one shared power of two until the total fits in 31 bits.
 */
#include "ProgressCounts.h"

#include <climits>

namespace fw {

namespace {

int32_t Clamp(uint64_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); }

}

std::pair<int32_t, int32_t> ProgressCounts(uint64_t received, uint64_t total)
{
    unsigned shift = 0;
    while ((total >> shift) > INT32_MAX)
        ++shift;
    // received is clamped because it may exceed total.
    return {Clamp(received >> shift), static_cast<int32_t>(total >> shift)};
}

}
