// The process-wide table that gives each canonical path a small id. FSRefs
// carry these ids, and FSSpecs carry the id of their parent folder.
#pragma once

#include <CoreFoundation/CFBase.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tcf {

class PathTable {
public:
    static PathTable &instance();

    // The id of path, which must be absolute and canonical. The same path
    // always gets the same id; "/" is fsRtDirID.
    std::uint32_t intern(const std::string &path);

    // The path of id, or nothing for an id never handed out (fsRtParID and
    // 0 included).
    std::optional<std::string> lookup(std::uint32_t id) const;

    // A value fixed for the life of the process, stored in every FSRef so
    // that bytes from elsewhere are not taken for one of ours.
    std::uint32_t key() const { return key_; }

private:
    PathTable();

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::vector<std::string> paths_; // indexed by id; ids below fsRtDirID unused
    std::uint32_t key_;
};

} // namespace tcf
