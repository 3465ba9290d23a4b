#pragma once

// What is checked before an install touches anything: that every entry name
// can be installed below the game folder, and that the disk has room.

#include <cstdint>
#include <string>

namespace tarnholt {

// Whether an entry name names an item strictly below the destination: at
// least one non-empty component, none of them "." or "..", no NUL byte, no
// component with the install's own prefix, and not the downloaded archive
// itself. Empty components (a leading, doubled or trailing "/") are skipped,
// as the walk skips them.
bool AcceptableEntryName(std::string const& name, std::string const& archiveName);

// Whether the file system that holds `folder` has `bytes` free for an
// unprivileged writer. An unreadable file system counts as having no room.
bool HasRoomFor(std::string const& folder, uint64_t bytes);

}
