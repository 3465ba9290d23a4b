#pragma once

// How every update that fails after the version check ends, whatever
// failed (the update lock, the download's file, the archive, the install,
// the new game's start): its message, the installed game started when it
// is whole, exit status 1.

#include <string>

namespace tarnholt {

// Shows `message`, starts the installed game when `gameIntact` and there is
// one, and ends the run with exit status 1 once the event in hand is over.
void EndFailedUpdate(std::string const& message, bool gameIntact);

}
