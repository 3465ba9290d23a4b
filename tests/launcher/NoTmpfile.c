/* Preloaded into the walk's tests to make every file system look like one
 * that cannot hold a file without a name: each open with O_TMPFILE fails as
 * it does there, so the walk's named part files are what gets tested. The
 * tests find the count of refusals by name, which also tells them that this
 * library is loaded.
 *
 * Built without large-file names: openat and openat64 are both defined here. */
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

int tarnholt_tmpfile_refusals = 0;

static int refused(int flags)
{
    if ((flags & O_TMPFILE) != O_TMPFILE)
        return 0;
    ++tarnholt_tmpfile_refusals;
    errno = EOPNOTSUPP;
    return 1;
}

static mode_t mode_of(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

#define OPENAT(name)                                                                \
    int name(int dirfd, const char* path, int flags, ...)                           \
    {                                                                               \
        static int (*real)(int, const char*, int, ...);                             \
        va_list args;                                                               \
        va_start(args, flags);                                                      \
        mode_t const mode = mode_of(flags, args);                                   \
        va_end(args);                                                               \
        if (refused(flags))                                                         \
            return -1;                                                              \
        if (!real)                                                                  \
            real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, #name);    \
        return real(dirfd, path, flags, mode);                                      \
    }

OPENAT(openat)
OPENAT(openat64)
