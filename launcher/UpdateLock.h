#pragma once

// One update at a time per game folder: an advisory lock (flock) on a lock
// file there, held from the moment the update window opens until the
// install ends. A second launcher on the same home must not truncate the
// archive that the first is installing from.

#include <string>

namespace tarnholt {

class UpdateLock {
public:
    // Tries to take the lock at once, without waiting.
    explicit UpdateLock(std::string const& path);
    ~UpdateLock();
    UpdateLock(UpdateLock const&) = delete;
    UpdateLock& operator=(UpdateLock const&) = delete;

    // Another process holds the lock. A lock file that cannot be opened at
    // all (an unwritable game folder) is no sign of another update: the run
    // goes on, and the download or the install reports the real problem.
    bool heldElsewhere() const { return heldElsewhere_; }

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
};

}
