// Every end-to-end test process gets a network namespace of its own, with
// only its own loopback in it. The launcher's content-server ports are fixed
// when it is built, so without this the tests would have to take turns on
// them, and a demo or any other program holding those ports on this machine
// would make them fail. The content servers and launchers a test starts are
// its children and inherit the namespace.
//
// Where a namespace cannot be had (no root and no user namespaces), the
// process falls back to the machine's loopback and holds a lock file for its
// whole life instead, so that such tests still take turns.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool BringLoopbackUp()
{
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq req{};
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(s, SIOCGIFFLAGS, &req) == 0;
    if (ok) {
        req.ifr_flags |= IFF_UP | IFF_RUNNING;
        ok = ioctl(s, SIOCSIFFLAGS, &req) == 0;
    }
    close(s);
    return ok;
}

bool EnterPrivateNetwork()
{
    if (unshare(CLONE_NEWNET) == 0)
        return BringLoopbackUp();
    // Unprivileged: a user namespace first, which then allows the network one.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;
    auto write = [](char const* path, char const* text) {
        int fd = open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool ok = ::write(fd, text, std::strlen(text)) == ssize_t(std::strlen(text));
        close(fd);
        return ok;
    };
    char map[64];
    write("/proc/self/setgroups", "deny");
    std::snprintf(map, sizeof map, "%u %u 1\n", unsigned(uid), unsigned(uid));
    write("/proc/self/uid_map", map);
    std::snprintf(map, sizeof map, "%u %u 1\n", unsigned(gid), unsigned(gid));
    write("/proc/self/gid_map", map);
    return BringLoopbackUp();
}

struct PrivateNetwork {
    PrivateNetwork()
    {
        if (EnterPrivateNetwork())
            return;
        // Shared loopback: take turns with every other such test process.
        int fd = open("/tmp/tarnholt-e2e-loopback.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0)
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        // The descriptor stays open, and the lock held, until the process ends.
    }
};

PrivateNetwork const privateNetwork;

}
