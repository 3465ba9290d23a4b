#pragma once

// One update at a time per game folder: an advisory lock (flock) on a lock
// file there, held from the moment the update window opens until the
// install ends. A second launcher on the same home must not truncate the
// archive that the first is installing from.

#include "UniqueFd.h"

#include <string>

namespace tarnholt {

class UpdateLock {
public:
    // Tries to take the lock at once, without waiting.
    explicit UpdateLock(std::string const& path);
    UpdateLock(UpdateLock const&) = delete;
    UpdateLock& operator=(UpdateLock const&) = delete;

    // The lock is ours. When it is not, another launcher may be updating:
    // one holds it, or the lock file cannot be opened at all, and then
    // nothing tells whether one does, so nothing may be updated either.
    bool taken() const { return fd_.valid(); }
    // Why the lock file could be neither created nor opened (an errno), or
    // 0 when it could: then only another launcher keeps the lock from us.
    int openError() const { return openError_; }

private:
    base::UniqueFd fd_;
    int openError_ = 0;
};

}
