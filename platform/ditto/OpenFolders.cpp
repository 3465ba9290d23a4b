#include "OpenFolders.h"

#include <algorithm>
#include <cerrno>

namespace ditto {

namespace {

// Deeper names are opened but not kept: a name may hold thousands of
// components, and each kept level holds a descriptor.
constexpr size_t maxKeptLevels = 64;

} // namespace

bool OpenFolders::openLevel(size_t index, const std::string& name, bool create, int& error)
{
    int parent = index == 0 ? rootFd_ : levels_[index - 1].fd.get();
    base::UniqueFd fd(openFolderComponent(parent, name, create, error));
    struct stat info{};
    if (!fd.valid())
        return false;
    if (::fstat(fd.get(), &info) != 0) {
        error = errno;
        return false;
    }
    if (levels_.size() <= index)
        levels_.resize(index + 1);
    Level& level = levels_[index];
    level.name = name;
    level.fd = std::move(fd);
    level.device = info.st_dev;
    level.inode = info.st_ino;
    return true;
}

int OpenFolders::open(std::span<const std::string> components, bool create, DirectoryWalk& failure)
{
    if (!rootKnown_) {
        struct stat info{};
        if (::fstat(rootFd_, &info) != 0) {
            failure.error = errno;
            // Assigned from a character, not a literal: GCC 12 takes the
            // literal's copy for an overlapping one (-Wrestrict).
            failure.where.assign(1, '.');
            return -1;
        }
        rootDevice_ = info.st_dev;
        rootInode_ = info.st_ino;
        rootKnown_ = true;
    }

    // Keep the levels both paths share; everything below them is new.
    size_t kept = 0;
    while (kept < depth_ && kept < components.size() && levels_[kept].name == components[kept])
        ++kept;
    depth_ = kept;
    for (size_t i = kept; i < levels_.size(); ++i)
        levels_[i].fd.reset();

    size_t const wanted = std::min(components.size(), maxKeptLevels);
    for (size_t i = depth_; i < wanted; ++i) {
        if (!openLevel(i, components[i], create, failure.error)) {
            failure.where = joinComponents(components.first(i + 1));
            return -1;
        }
        depth_ = i + 1;
    }
    if (components.size() <= maxKeptLevels)
        return depth_ == 0 ? rootFd_ : levels_[depth_ - 1].fd.get();

    // Beyond the kept levels: walk the rest from the deepest kept folder
    // into one extra slot that the next call replaces.
    DirectoryWalk rest = openDirectoryBeneath(levels_[depth_ - 1].fd.get(), components.subspan(maxKeptLevels), create);
    if (!rest.fd.valid()) {
        failure.error = rest.error;
        failure.where = joinComponents(components.first(maxKeptLevels)) + "/" + rest.where;
        return -1;
    }
    struct stat info{};
    if (::fstat(rest.fd.get(), &info) != 0) {
        failure.error = errno;
        failure.where = joinComponents(components);
        return -1;
    }
    if (levels_.size() <= depth_)
        levels_.resize(depth_ + 1);
    Level& extra = levels_[depth_];
    // No component name is empty, so this slot never matches a next path.
    extra.name.clear();
    extra.fd = std::move(rest.fd);
    extra.device = info.st_dev;
    extra.inode = info.st_ino;
    ++depth_;
    return extra.fd.get();
}

} // namespace ditto
