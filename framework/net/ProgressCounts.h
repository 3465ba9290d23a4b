#pragma once

#include <cstdint>
#include <utility>

namespace fw {

// ReceiveProgress's two counts, bytes received and the body's length. A
// length past 2 GiB does not fit their 32 bits, so both are divided by the
// same power of two until the length fits: a bar fed with them stays
// proportional to the transfer.
std::pair<int32_t, int32_t> ProgressCounts(uint64_t received, uint64_t total);

}
