/*
 * Holds folder modes and dates until extraction is done. record keys each folder by its joined
 * path, so a repeat replaces the earlier record. apply then visits the records deepest first,
 * reopens each folder beneath the root and sets its mode and date, going on past failures.
 */
#include "DeferredDirectories.h"

#include "Diagnostics.h"
#include "SafePath.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace ditto {

void DeferredDirectories::record(const std::vector<std::string>& components, mode_t permissions, timespec mtime)
{
    records_[joinComponents(components)] = Record{components, permissions, mtime};
}

bool DeferredDirectories::apply(int rootFd) const
{
    std::vector<const Record*> ordered;
    ordered.reserve(records_.size());
    for (const auto& entry : records_)
        ordered.push_back(&entry.second);
    // The stable sort keeps the map's path order among folders of equal depth. For example, a/b/c
    // (3 components) comes before a/b (2), which comes before a (1).
    std::stable_sort(ordered.begin(), ordered.end(), [](const Record* a, const Record* b) {
        return a->components.size() > b->components.size();
    });

    bool ok = true;
    for (const Record* record : ordered) {
        std::string name = quoteName(joinComponents(record->components));
        DirectoryWalk walk = openDirectoryBeneath(rootFd, record->components, false);
        if (!walk.fd.valid()) {
            report(name + ": cannot set folder attributes: " + describeWalkFailure(walk));
            ok = false;
            // One unreachable folder does not stop the others from being applied.
            continue;
        }
        if (::fchmod(walk.fd.get(), record->permissions) != 0) {
            report(name + ": cannot set folder mode: " + errorText(errno));
            ok = false;
        }
        // The access time is set to the entry's mtime as well.
        const timespec times[2] = {record->mtime, record->mtime};
        if (::futimens(walk.fd.get(), times) != 0) {
            report(name + ": cannot set folder date: " + errorText(errno));
            ok = false;
        }
    }
    return ok;
}

} // namespace ditto
