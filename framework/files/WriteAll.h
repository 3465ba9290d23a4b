#pragma once

#include <cstddef>

namespace fw {

// Writes all `length` bytes to `fd`, going on after short writes and
// interrupted calls: 0, or the errno of the write that failed.
int WriteAll(int fd, char const* data, size_t length);

}
