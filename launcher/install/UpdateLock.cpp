#include "UpdateLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace tarnholt {

UpdateLock::UpdateLock(std::string const& path)
{
    // Close-on-exec: the game the launcher starts must not inherit the lock.
    fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    // A lock file that exists but cannot be written (mode 0444, another
    // user's, a read-only mount) still locks: flock needs no write access,
    // and every launcher locks the same file.
    if (!fd_.valid()) {
        // Why it cannot be created or written says most (a read-only file
        // system, no permission); reading only changes nothing of that.
        int const error = errno;
        fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd_.valid()) {
            openError_ = error;
            return;
        }
    }
    int r;
    do
        r = ::flock(fd_.get(), LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0)
        fd_.reset();
}

}
