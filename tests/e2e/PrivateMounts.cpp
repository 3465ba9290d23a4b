/*
 * Enters a private mount namespace once, during static initialisation, and makes tmpfs and
 * read-only bind mounts inside it. Each Mount detaches its mount point when destroyed.
 */
#include "PrivateMounts.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>

namespace e2e {

namespace {

// Runs at start-up, like PrivateNetwork.cpp: a namespace of our own whose
// mounts never propagate back to the machine.
bool EnterPrivateMounts()
{
    // Both steps must succeed: remounting "/" recursively private keeps later mounts from
    // propagating to the parent namespace.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool const privateMounts = EnterPrivateMounts();

void Check(int r, std::string const& what)
{
    if (r != 0)
        throw std::runtime_error(what + ": " + std::strerror(errno));
}

}

bool PrivateMountsAvailable() { return privateMounts; }

Mount Mount::Tmpfs(std::filesystem::path const& at, size_t bytes, size_t inodes)
{
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    // The inode limit is only set when nonzero; otherwise tmpfs keeps its default.
    if (inodes != 0)
        options += ",nr_inodes=" + std::to_string(inodes);
    Check(::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()), "mount tmpfs on " + at.string());
    return Mount(at);
}

Mount Mount::ReadOnly(std::filesystem::path const& at)
{
    Check(::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr), "bind " + at.string());
    // Wrapped before the read-only remount, so that if the remount throws, the destructor still
    // undoes the bind.
    Mount m(at);
    Check(::mount(nullptr, at.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr),
          "read-only " + at.string());
    return m;
}

Mount::~Mount()
{
    // A moved-from Mount has an empty path and unmounts nothing; MNT_DETACH lets the unmount
    // succeed even while the mount is busy.
    if (!at_.empty())
        ::umount2(at_.c_str(), MNT_DETACH);
}

}
