#include "SafePath.h"

#include "Diagnostics.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace ditto {

PathCheck checkEntryName(std::string_view name)
{
    PathCheck check;
    if (name.find('\0') != std::string_view::npos) {
        check.refusal = "name contains a NUL byte";
        return check;
    }
    if (!name.empty() && name.front() == '/') {
        check.refusal = "name is an absolute path";
        return check;
    }

    EntryPath path;
    path.namesDirectory = !name.empty() && name.back() == '/';
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string_view::npos)
            slash = name.size();
        std::string_view component = name.substr(start, slash - start);
        start = slash + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            check.refusal = "name contains a '..' component";
            return check;
        }
        path.components.emplace_back(component);
    }
    if (path.components.empty()) {
        check.refusal = "name is empty";
        return check;
    }
    check.path = std::move(path);
    return check;
}

std::string joinComponents(std::span<const std::string> components)
{
    std::string joined;
    for (const std::string& component : components) {
        if (!joined.empty())
            joined += '/';
        joined += component;
    }
    return joined;
}

int openFolderComponent(int parentFd, const std::string& component, bool create, int& error)
{
    // checkEntryName never lets these through; refuse them again rather
    // than trust every caller.
    if (component.empty() || component == "." || component == ".." || component.find('/') != std::string::npos) {
        error = EINVAL;
        return -1;
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // Open first: the folder usually exists already, and a failed mkdir
    // for every existing folder is a system call wasted. Only a real folder
    // opens here; a link or a file in its place fails.
    int fd = ::openat(parentFd, component.c_str(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        // EEXIST: made by someone else in between; open it all the same.
        if (::mkdirat(parentFd, component.c_str(), 0755) != 0 && errno != EEXIST) {
            error = errno;
            return -1;
        }
        fd = ::openat(parentFd, component.c_str(), flags);
    }
    if (fd < 0) {
        error = errno;
        // The kernel says ENOTDIR for a link here; name it for what it is.
        struct stat info{};
        if (error == ENOTDIR && ::fstatat(parentFd, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode))
            error = ELOOP;
        return -1;
    }
    error = 0;
    return fd;
}

DirectoryWalk openDirectoryBeneath(int rootFd, std::span<const std::string> components, bool create)
{
    DirectoryWalk walk;
    base::UniqueFd current(::openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!current.valid()) {
        walk.error = errno;
        walk.where = ".";
        return walk;
    }
    for (size_t i = 0; i < components.size(); ++i) {
        base::UniqueFd next(openFolderComponent(current.get(), components[i], create, walk.error));
        if (!next.valid()) {
            walk.where = joinComponents(components.first(i + 1));
            return walk;
        }
        current = std::move(next);
    }
    walk.fd = std::move(current);
    return walk;
}

std::string describeWalkFailure(const DirectoryWalk& walk)
{
    std::string where = quoteName(walk.where);
    switch (walk.error) {
    case ELOOP:
        return where + " is a symbolic link";
    case ENOTDIR:
        return where + " is not a folder";
    default:
        return where + ": " + errorText(walk.error);
    }
}

} // namespace ditto
