#pragma once

// The steps both installers take: clearing what a killed run left, the
// checks made before anything of the game is touched, and making the result
// durable. Each throws InstallFailure.

#include "ArchiveSurvey.h"
#include "FolderItem.h"

#include <cstdint>
#include <string>

namespace tarnholt {

inline constexpr char kUnreadable[] = "The download is not a readable game archive.";
inline constexpr char kNoGame[] = "The update holds no game.";

class KeptAside;

// Clears what an earlier install left in the game folder, whose settings
// record `recordedVersion`.
void CleanUpBeforeInstall(std::string const& gameFolder, int16_t recordedVersion);
// The archive's entries once they have passed every check that can be made
// before anything is touched. `replacedWhole` names an item at the top of
// `dest` that the install replaces whole rather than writes into (the
// macOS bundle): a link there is moved aside, never written through, so
// it is no link on the way.
ArchiveEntries CheckedEntries(fw::FolderItem& archive, fw::FolderItem& dest, std::string const& replacedWhole = {});
// Makes the new game durable.
void MakeDurable(std::string const& folder);
// Within a catch block of an install: puts back what `kept` holds and
// rethrows, as an InstallFailure that also says what could not be put back
// when something could not.
[[noreturn]] void PutBackAndRethrow(KeptAside& kept);

}
