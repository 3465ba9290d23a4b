/*
 * Writes a whole buffer to a descriptor by calling write in a loop, moving past short writes and
 * retrying on EINTR.
 */
#include "WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace fw {

int WriteAll(int fd, char const* data, size_t length)
{
    while (length > 0) {
        ssize_t const n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

}
