#pragma once

#include "UniqueFd.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ditto {

// An archive entry name reduced to path components that stay beneath the
// destination folder: none is empty, "." or "..".
struct EntryPath {
    std::vector<std::string> components; // Never empty.
    bool namesDirectory = false;         // The name ended in '/'.
};

// Either the checked path or why the name is refused.
struct PathCheck {
    std::optional<EntryPath> path;
    std::string refusal;
};

// Refuses absolute names, names with a ".." component or a NUL byte, and
// names that are empty once "." components are dropped. A backslash is an
// ordinary character here, as it is in a Linux file name.
PathCheck checkEntryName(std::string_view name);

// Joins components with '/' for messages and as a key.
std::string joinComponents(std::span<const std::string> components);

// The outcome of walking down from the destination folder.
struct DirectoryWalk {
    base::UniqueFd fd; // Valid on success.
    int error = 0;     // errno of the failed step.
    std::string where; // The path (below the destination) that failed.
};

// Opens the folder `component` inside `parentFd` with O_NOFOLLOW|O_DIRECTORY,
// creating it (mode 0755) when it is missing and `create` is set. Returns
// the new descriptor, or -1 with `error` set (ELOOP for a symbolic link,
// ENOTDIR for another item in its place, EINVAL for a name that is not one
// plain component).
int openFolderComponent(int parentFd, const std::string& component, bool create, int& error);

// Opens the folder reached by `components` below `rootFd` one component at
// a time with O_NOFOLLOW|O_DIRECTORY, so a symbolic link anywhere on the way
// fails the walk instead of leading outside the destination. Missing
// folders are created (mode 0755) when `create` is set.
DirectoryWalk openDirectoryBeneath(int rootFd, std::span<const std::string> components, bool create);

// A message for a failed walk, e.g. "'a/link' is a symbolic link".
std::string describeWalkFailure(const DirectoryWalk& walk);

} // namespace ditto
