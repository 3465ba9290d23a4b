#pragma once

// What a killed install leaves in the game folder, put right before the next
// install begins and before the installed game is started: what it kept
// aside goes back, or goes when the version it installed was recorded
// (KeptAside.h); what a complete one no longer needed goes, and so do its
// staging folders (ditto's half-written files with them) and its part files.
// Only the launcher's own names at the top of the game folder are touched.

#include <cstdint>
#include <string>

namespace tarnholt {

struct Leftovers {
    // What could not be put back; the installed game is then not whole.
    std::string notPutBack;
    // What could not be removed of the rest; the installed game is whole.
    std::string notRemoved;
};

// Everything, for a game folder whose settings record `recordedVersion`.
Leftovers CleanUpLeftovers(std::string const& gameFolder, int16_t recordedVersion);

// The same before the installed game starts, under the update lock, and
// not while another launcher updates. What could not be put back, or
// nothing.
std::string PutBackBeforeLaunch(std::string const& gameFolder, int16_t recordedVersion);

}
