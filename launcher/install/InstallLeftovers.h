#pragma once

// What a killed install leaves in the game folder, put right before the next
// install begins and before the installed game is started: what it kept
// aside goes back (KeptAside.h), what a complete one no longer needed goes,
// and so do staging folders and half-written files beside their
// destinations, the install's own and ditto's.

#include <string>
#include <vector>

namespace tarnholt {

// Everything; false with a reason when a kept item could not go back, and
// the installed game is then not whole.
bool CleanUpLeftovers(std::string const& gameFolder, std::string& reason);

// Only what the installed game needs before it starts: its kept items back.
// Done under the update lock, and not while another launcher updates.
void PutBackBeforeLaunch(std::string const& gameFolder);

// Removes a file, a link or a folder with everything in it, giving the owner
// write access to each folder first so that locked items go too. Links are
// removed, never followed.
void RemoveTree(std::string const& path);

// The names in a folder, "." and ".." left out; none when it cannot be read.
std::vector<std::string> FolderNames(std::string const& folder);

}
