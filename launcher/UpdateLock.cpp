/*
 * Takes an exclusive flock on the lock file without waiting, and keeps the descriptor open until
 * destruction; a failed open or lock leaves the descriptor at -1.
 */
#include "UpdateLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarnholt {

UpdateLock::UpdateLock(std::string const& path)
{
    // Close-on-exec: the game the launcher starts must not inherit the lock.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0)
        return;
    int r;
    do
        r = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        // Only EWOULDBLOCK counts as another holder; any other failure leaves heldElsewhere_
        // false.
        heldElsewhere_ = errno == EWOULDBLOCK;
        ::close(fd_);
        fd_ = -1;
    }
}

UpdateLock::~UpdateLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

}
