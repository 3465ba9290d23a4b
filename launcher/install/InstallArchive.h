#pragma once

// The install step: turns the downloaded archive into the installed game.
// The build target chooses the installer: ditto with a staged swap on macOS
// (DittoInstall.h), the archive plug-in's walk entry by entry on the other
// target (EntryByEntryInstall.h).
//
// Before anything is touched the archive's names and the room on the disk
// are checked. Nothing of the installed game is lost before the new one is
// whole: what the install replaces or deletes is kept aside (KeptAside.h).
// An install that does not complete puts it all back and says why; the
// window then records nothing, starts the installed game and ends the run
// with exit status 1. One that completes is made durable before the window
// records the new version (InstallHooks::finish).

#include "InstallFailure.h"
#include "InstallHooks.h"
#include "InstallTarget.h"

#include <functional>
#include <optional>
#include <string>

namespace tarnholt {

enum class Installer {
    Ditto,        // macOS
    EntryByEntry, // the other target
};

// Installs the archive with `installer`, which ends a complete install
// through hooks.finish. Nothing once it has; otherwise why not: an archive
// gone before its install (removed by hand, a clean-up of the cache), what
// the installer threw, or any other failure on the way, the install's
// ending included.
// `target` tells the game as it stands when the install begins.
std::optional<InstallFailure> InstallArchive(fw::FolderItem* archive, Installer installer,
                                             std::function<InstallTarget()> const& target, InstallHooks hooks);

// What the player is told of an install that did not complete, and why.
std::string NotInstalled(std::string const& reason);

}
