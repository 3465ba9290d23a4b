#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>

namespace ditto_test {

// What a test compares of one file, folder or link, read without following
// links.
struct Node {
    char type = '?';       // 'f' file, 'd' folder, 'l' symbolic link.
    mode_t permissions = 0; // All 07777 bits, so a leaked setuid bit shows.
    int64_t mtime = 0;
    std::string content;   // File data or link target.

    bool operator==(const Node&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Node& node);

// Every node below `root` by its relative path ("a/b"), the root itself
// excluded, and nothing below the relative paths in `skip`.
using Snapshot = std::map<std::string, Node>;
Snapshot takeSnapshot(const std::filesystem::path& root, const std::set<std::string>& skip = {});

// The relative paths of a snapshot, for checks that care only about what
// exists.
std::set<std::string> namesOf(const Snapshot& snapshot);

} // namespace ditto_test
