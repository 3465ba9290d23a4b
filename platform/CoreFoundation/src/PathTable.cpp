/*
 * Keeps the single table. paths_ starts with fsRtDirID empty slots, so "/" is interned first and
 * gets fsRtDirID.
 */
#include "PathTable.h"

#include <CoreServices/Files.h>

#include <random>

namespace tcf {

PathTable &PathTable::instance() {
    static PathTable table;
    return table;
}

PathTable::PathTable() : paths_(fsRtDirID), key_(std::random_device{}()) {
    intern("/");
}

std::uint32_t PathTable::intern(const std::string &path) {
    std::lock_guard lock(mutex_);
    // The next index is offered as the id, so a new path's id equals its position in paths_.
    auto [it, added] = ids_.try_emplace(path, static_cast<std::uint32_t>(paths_.size()));
    if (added)
        paths_.push_back(path);
    return it->second;
}

std::optional<std::string> PathTable::lookup(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    if (id < fsRtDirID || id >= paths_.size())
        return std::nullopt;
    return paths_[id];
}

} // namespace tcf
