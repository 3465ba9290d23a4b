#pragma once

// The steps both installers take: clearing what a killed run left, the
// checks made before anything of the game is touched, and making the result
// durable. Each throws InstallFailure.

#include "ArchiveSurvey.h"
#include "FolderItem.h"

#include <string>

namespace tarnholt {

inline constexpr char kUnreadable[] = "The download is not a readable game archive.";

// Clears what an earlier install left in the game folder.
void CleanUpBeforeInstall(std::string const& gameFolder);
// The archive's entries once they have passed every check that can be made
// before anything is touched.
ArchiveEntries CheckedEntries(fw::FolderItem& archive, fw::FolderItem& dest);
// Makes the new game durable.
void MakeDurable(std::string const& folder);

}
