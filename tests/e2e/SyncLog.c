/* Preloaded into a launcher to log, in order, every call that makes data
 * durable and every open of the settings file for writing, one line each
 * ("sync ..." or "settings"), to the file TARNHOLT_SYNC_LOG names.
 *
 * Built without large-file names: open and open64 are both defined here. */
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

/* Opens the log again for each line, with O_APPEND, so lines from every call and process land in
   call order without shared state. It does nothing when TARNHOLT_SYNC_LOG is unset or the open
   fails, and the write result is ignored. */
static void note(const char* line)
{
    const char* path = getenv("TARNHOLT_SYNC_LOG");
    if (!path)
        return;
    static int (*real_open)(const char*, int, ...);
    if (!real_open)
        real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    int fd = real_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (write(fd, line, strlen(line)) < 0) {
    }
    close(fd);
}

static void note_open(const char* path, int flags)
{
    size_t const n = strlen(path);
    /* Counts only opens that are not read-only on paths ending in the 12 characters
       "settings.bin". For example, ".../settings.bin" opened O_WRONLY matches and O_RDONLY does
       not. The n >= 12 test keeps path + n - 12 inside the string. */
    if ((flags & O_ACCMODE) != O_RDONLY && n >= 12 && strcmp(path + n - 12, "settings.bin") == 0)
        note("settings\n");
}

/* The mode is taken from the variable arguments only when O_CREAT is set. The open is noted before
   the real call, so its line comes before anything the open itself causes. */
#define OPEN(name)                                                                  \
    int name(const char* path, int flags, ...)                                      \
    {                                                                               \
        static int (*real)(const char*, int, ...);                                  \
        va_list args;                                                               \
        va_start(args, flags);                                                      \
        mode_t const mode = (flags & O_CREAT) ? va_arg(args, mode_t) : 0;           \
        va_end(args);                                                               \
        note_open(path, flags);                                                     \
        if (!real)                                                                  \
            real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #name);         \
        return real(path, flags, mode);                                             \
    }

/* The same logging covers callers that reach open64 and those that reach open. */
OPEN(open)
OPEN(open64)

#define SYNC(name, args, call)                                                      \
    int name args                                                                   \
    {                                                                               \
        static int (*real) args;                                                    \
        note("sync " #name "\n");                                                   \
        if (!real)                                                                  \
            real = (int (*) args)dlsym(RTLD_NEXT, #name);                           \
        return real call;                                                           \
    }

SYNC(syncfs, (int fd), (fd))
SYNC(fsync, (int fd), (fd))
SYNC(fdatasync, (int fd), (fd))

void sync(void)
{
    static void (*real)(void);
    /* Noted before the real sync runs, as the other sync wrappers do, so the log order follows the
       call order. */
    note("sync sync\n");
    if (!real)
        real = (void (*)(void))dlsym(RTLD_NEXT, "sync");
    real();
}
