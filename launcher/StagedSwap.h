#pragma once

// Moves what ditto unpacked into a staging folder into the game folder, item
// by item at the top level: each installed item of the same name is first
// moved aside, then every new item is renamed into place, and only then are
// the old ones deleted whole. Renames within one file system never leave a
// half item under the real name; should one fail, everything done so far is
// undone and the installed items are as they were. A run killed in between
// is put right by the clean-up of left-overs (InstallLeftovers.h).

#include <string>

namespace tarnholt {

// Returns false with a reason when nothing was changed after all.
bool SwapInStaged(std::string const& staging, std::string const& gameFolder, std::string& reason);

}
