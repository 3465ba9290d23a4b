/* Preloaded into a launcher to fault its download at a chosen byte of the
 * downloaded file, once: the write that would carry the file past byte
 * TARNHOLT_FAULT_AT of the file whose path ends with TARNHOLT_FAULT_FILE
 * writes up to that byte only, and then
 *   TARNHOLT_FAULT=kill  kills the process (SIGKILL), as a machine that goes
 *                        off would end it: the file holds exactly that many
 *                        bytes;
 *   TARNHOLT_FAULT=cut   makes the next receive on a TCP socket fail as a
 *                        reset connection does, whatever server sends.
 * Nothing else is touched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

static atomic_int faulted;
static atomic_int cutPending;
static const char* suffix;
static long long faultAt = -1;
static int killing;

/* Read once, and LD_PRELOAD dropped: the programs the launcher starts (the
 * game, ditto) are not faulted, and may not be of this library's kind. */
__attribute__((constructor)) static void init(void)
{
    suffix = getenv("TARNHOLT_FAULT_FILE");
    const char* at = getenv("TARNHOLT_FAULT_AT");
    const char* how = getenv("TARNHOLT_FAULT");
    if (suffix)
        suffix = strdup(suffix);
    if (at)
        faultAt = atoll(at);
    killing = how && strcmp(how, "kill") == 0;
    unsetenv("LD_PRELOAD");
}

static int is_the_file(int fd)
{
    if (!suffix)
        return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    size_t const s = strlen(suffix);
    return (size_t)n >= s && strcmp(path + n - s, suffix) == 0;
}

ssize_t write(int fd, const void* bytes, size_t length)
{
    static ssize_t (*real)(int, const void*, size_t);
    if (!real)
        real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (faultAt < 0 || atomic_load(&faulted) || !is_the_file(fd))
        return real(fd, bytes, length);
    long long const fault = faultAt;
    off_t const offset = lseek(fd, 0, SEEK_CUR);
    if (offset < 0 || offset >= fault || offset + (long long)length < fault)
        return real(fd, bytes, length);
    atomic_store(&faulted, 1);
    size_t const before = (size_t)(fault - offset);
    ssize_t const written = before > 0 ? real(fd, bytes, before) : 0;
    if (killing)
        raise(SIGKILL);
    atomic_store(&cutPending, 1);
    return written;
}

ssize_t recv(int fd, void* buffer, size_t length, int flags)
{
    static ssize_t (*real)(int, void*, size_t, int);
    if (!real)
        real = (ssize_t (*)(int, void*, size_t, int))dlsym(RTLD_NEXT, "recv");
    int type = 0;
    socklen_t size = sizeof type;
    if (atomic_load(&cutPending) && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM &&
        atomic_exchange(&cutPending, 0)) {
        errno = ECONNRESET;
        return -1;
    }
    return real(fd, buffer, length, flags);
}
