#pragma once

// What a killed install leaves in the game folder, put right before the next
// install begins: an installed item that a swap had moved aside goes back
// when nothing took its place (or is removed when the new one is already
// in), staging folders go, and so do half-written files beside their
// destinations, the install's own and ditto's.

#include <string>

namespace tarnholt {

void CleanUpLeftovers(std::string const& gameFolder);

// Removes a file, a link or a folder with everything in it, giving the owner
// write access to each folder first so that locked items go too. Links are
// removed, never followed.
void RemoveTree(std::string const& path);

}
