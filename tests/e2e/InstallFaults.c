/* Preloaded into a launcher to kill it, or make a call fail, at a chosen
 * call of the install, placed by counting calls and never by time. Acts only
 * in the launcher's own process (not in ditto, the shell or the game), and
 * is driven by the environment:
 *
 *   TARNHOLT_FAULT_COUNT  the calls counted, by name ("rename,unlink,...")
 *   TARNHOLT_FAULT_LOG    a file that gets one line per counted call:
 *                         "<n> <call> <path>", paths of descriptors resolved,
 *                         a rename's or a link's as "from -> to"
 *   TARNHOLT_FAULT_KILL   n: SIGKILL right after the n-th counted call
 *   TARNHOLT_FAULT_FAIL   rules "calls|text|k|errno" joined by ';': the k-th
 *                         call of any of `calls` whose path holds `text`
 *                         fails with that errno; a close, or a stream's
 *                         close, closes and then reports the failure;
 *                         a thread's path is "in the install" once the
 *                         install's kept folder was named, else empty
 *
 * Built without large-file names: both forms are defined here. */
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define REAL(name, type) ((type)real(#name))

static void* real(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

static int active(void)
{
    static int state = -1;
    if (state < 0)
        state = strncmp(program_invocation_short_name, "tarnholt-launch", 15) == 0;
    return state;
}

/* Whether `call` is in the comma-separated list `list`. */
static int listed(const char* list, const char* call)
{
    size_t const n = strlen(call);
    for (const char* p = list; p && *p;) {
        const char* end = strchr(p, ',');
        size_t const len = end ? (size_t)(end - p) : strlen(p);
        if (len == n && strncmp(p, call, n) == 0)
            return 1;
        p = end ? end + 1 : NULL;
    }
    return 0;
}

static void fd_path(int fd, char* out, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t const n = readlink(link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
}

static void at_path(int dirfd, const char* name, char* out, size_t size)
{
    if (!name)
        name = "";
    if (name[0] == '/' || dirfd == AT_FDCWD) {
        snprintf(out, size, "%s", name);
        return;
    }
    char folder[4096];
    fd_path(dirfd, folder, sizeof folder);
    snprintf(out, size, "%s/%s", folder, name);
}

static void note(unsigned long n, const char* call, const char* path)
{
    const char* log = getenv("TARNHOLT_FAULT_LOG");
    if (!log)
        return;
    /* Through dlsym: this file is built with 32-bit offsets. */
    int fd = REAL(open, int (*)(const char*, int, ...))(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char line[9000];
    int const len = snprintf(line, sizeof line, "%lu %s %s\n", n, call, path);
    if (len > 0 && write(fd, line, (size_t)len < sizeof line ? (size_t)len : sizeof line - 1) < 0) {
    }
    REAL(close, int (*)(int))(fd);
}

/* The rules' own counts, one per rule, in order. */
static unsigned long rule_counts[16];

/* The errno the call must fail with, or 0. */
/* Set once a call names the install's kept folder, which the install makes
 * before anything else: a thread made from then on is the install's, however
 * many the download made before it. */
static int install_begun;

static int failure(const char* call, const char* path)
{
    if (strstr(path, "/.tarnholt-kept"))
        __atomic_store_n(&install_begun, 1, __ATOMIC_SEQ_CST);
    const char* rules = getenv("TARNHOLT_FAULT_FAIL");
    if (!rules)
        return 0;
    char copy[4096];
    snprintf(copy, sizeof copy, "%s", rules);
    int index = 0, result = 0;
    char* save = NULL;
    for (char* rule = strtok_r(copy, ";", &save); rule && index < 16; rule = strtok_r(NULL, ";", &save), ++index) {
        char* parts[4] = {0};
        char* p = rule;
        for (int i = 0; i < 4 && p; ++i) {
            parts[i] = p;
            p = strchr(p, '|');
            if (p)
                *p++ = '\0';
        }
        if (!parts[3] || !listed(parts[0], call) || !strstr(path, parts[1]))
            continue;
        unsigned long const k = __atomic_add_fetch(&rule_counts[index], 1, __ATOMIC_SEQ_CST);
        if (k == strtoul(parts[2], NULL, 10) && result == 0)
            result = atoi(parts[3]);
    }
    return result;
}

/* Counts and logs the call: its number when counted, or 0. */
static unsigned long count(const char* call, const char* path)
{
    static unsigned long calls;
    if (!listed(getenv("TARNHOLT_FAULT_COUNT"), call))
        return 0;
    unsigned long const n = __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST);
    note(n, call, path);
    return n;
}

static void after(unsigned long n)
{
    const char* kill_at = getenv("TARNHOLT_FAULT_KILL");
    if (n != 0 && kill_at && strtoul(kill_at, NULL, 10) == n)
        kill(getpid(), SIGKILL);
}

/* The common course of a call with a path: count it, fail it or make it,
 * then kill when it was the chosen one. */
#define AROUND(call_name, path, fail_value, make)                                   \
    do {                                                                            \
        if (!active())                                                              \
            return make;                                                            \
        unsigned long const n = count(call_name, path);                             \
        int const error = failure(call_name, path);                                 \
        if (error) {                                                                \
            errno = error;                                                          \
            return fail_value;                                                      \
        }                                                                           \
        __typeof__(make) const result = make;                                       \
        int const saved = errno;                                                    \
        after(n);                                                                   \
        errno = saved;                                                              \
        return result;                                                              \
    } while (0)

static void pair(char* out, size_t size, const char* from, const char* to)
{
    /* Long paths are cut short: only a rule's text is looked for in them. */
    int const n = snprintf(out, size, "%.4000s -> ", from);
    snprintf(out + n, size - (size_t)n, "%.4000s", to);
}

int rename(const char* from, const char* to)
{
    char path[8400];
    pair(path, sizeof path, from, to);
    AROUND("rename", path, -1, REAL(rename, int (*)(const char*, const char*))(from, to));
}

int renameat(int ofd, const char* from, int nfd, const char* to)
{
    char a[4200], b[4200], path[8400];
    at_path(ofd, from, a, sizeof a);
    at_path(nfd, to, b, sizeof b);
    pair(path, sizeof path, a, b);
    AROUND("renameat", path, -1, REAL(renameat, int (*)(int, const char*, int, const char*))(ofd, from, nfd, to));
}

int renameat2(int ofd, const char* from, int nfd, const char* to, unsigned flags)
{
    char a[4200], b[4200], path[8400];
    at_path(ofd, from, a, sizeof a);
    at_path(nfd, to, b, sizeof b);
    pair(path, sizeof path, a, b);
    AROUND("renameat2", path, -1,
           REAL(renameat2, int (*)(int, const char*, int, const char*, unsigned))(ofd, from, nfd, to, flags));
}

int linkat(int ofd, const char* from, int nfd, const char* to, int flags)
{
    char a[4200], b[4200], path[8400];
    at_path(ofd, from, a, sizeof a);
    at_path(nfd, to, b, sizeof b);
    pair(path, sizeof path, a, b);
    AROUND("linkat", path, -1,
           REAL(linkat, int (*)(int, const char*, int, const char*, int))(ofd, from, nfd, to, flags));
}

int unlink(const char* p)
{
    AROUND("unlink", p, -1, REAL(unlink, int (*)(const char*))(p));
}

int unlinkat(int dirfd, const char* p, int flags)
{
    char path[8400];
    at_path(dirfd, p, path, sizeof path);
    AROUND("unlinkat", path, -1, REAL(unlinkat, int (*)(int, const char*, int))(dirfd, p, flags));
}

int rmdir(const char* p)
{
    AROUND("rmdir", p, -1, REAL(rmdir, int (*)(const char*))(p));
}

int remove(const char* p)
{
    AROUND("remove", p, -1, REAL(remove, int (*)(const char*))(p));
}

int mkdir(const char* p, mode_t mode)
{
    AROUND("mkdir", p, -1, REAL(mkdir, int (*)(const char*, mode_t))(p, mode));
}

int mkdirat(int dirfd, const char* p, mode_t mode)
{
    char path[8400];
    at_path(dirfd, p, path, sizeof path);
    AROUND("mkdirat", path, -1, REAL(mkdirat, int (*)(int, const char*, mode_t))(dirfd, p, mode));
}

/* Calls on a descriptor: its path is asked only when something acts. */
#define FD_PATH(fd, path)                                                           \
    char path[4200] = "";                                                           \
    if (active() && (getenv("TARNHOLT_FAULT_FAIL") || getenv("TARNHOLT_FAULT_COUNT"))) \
        fd_path(fd, path, sizeof path)

int fsync(int fd)
{
    FD_PATH(fd, path);
    AROUND("fsync", path, -1, REAL(fsync, int (*)(int))(fd));
}

int fdatasync(int fd)
{
    FD_PATH(fd, path);
    AROUND("fdatasync", path, -1, REAL(fdatasync, int (*)(int))(fd));
}

int syncfs(int fd)
{
    FD_PATH(fd, path);
    AROUND("syncfs", path, -1, REAL(syncfs, int (*)(int))(fd));
}

int fchmod(int fd, mode_t mode)
{
    FD_PATH(fd, path);
    AROUND("fchmod", path, -1, REAL(fchmod, int (*)(int, mode_t))(fd, mode));
}

/* 64-bit time builds call the second name. */
int futimens(int fd, const struct timespec times[2])
{
    FD_PATH(fd, path);
    AROUND("futimens", path, -1, REAL(futimens, int (*)(int, const struct timespec*))(fd, times));
}

int __futimens64(int fd, const void* times)
{
    FD_PATH(fd, path);
    AROUND("futimens", path, -1, REAL(__futimens64, int (*)(int, const void*))(fd, times));
}

/* A failing close still closes: the descriptor is gone either way. */
int close(int fd)
{
    FD_PATH(fd, path);
    int const result = REAL(close, int (*)(int))(fd);
    int const saved = errno;
    if (!active())
        return result;
    unsigned long const n = count("close", path);
    int const error = failure("close", path);
    after(n);
    errno = error ? error : saved;
    return error ? -1 : result;
}

int fclose(FILE* stream)
{
    FD_PATH(fileno(stream), path);
    int const result = REAL(fclose, int (*)(FILE*))(stream);
    int const saved = errno;
    if (!active())
        return result;
    unsigned long const n = count("fclose", path);
    int const error = failure("fclose", path);
    after(n);
    errno = error ? error : saved;
    return error ? EOF : result;
}

DIR* opendir(const char* p)
{
    AROUND("opendir", p, NULL, REAL(opendir, DIR* (*)(const char*))(p));
}

/* A failed read of a folder looks like its end but for errno. */
#define READDIR(name, entry)                                                            entry* name(DIR* dir)                                                               {                                                                                       FD_PATH(dirfd(dir), path);                                                          AROUND("readdir", path, NULL, REAL(name, entry* (*)(DIR*))(dir));               }

READDIR(readdir, struct dirent)
READDIR(readdir64, struct dirent64)

/* Fails with its result, not errno. */
int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    if (!active())
        return REAL(pthread_create, create_fn)(thread, attr, start, arg);
    /* No path: a thread is told apart only by whether the install has begun. */
    const char* const when = __atomic_load_n(&install_begun, __ATOMIC_SEQ_CST) ? "in the install" : "";
    unsigned long const n = count("pthread_create", when);
    int const error = failure("pthread_create", when);
    if (error)
        return error;
    int const result = REAL(pthread_create, create_fn)(thread, attr, start, arg);
    after(n);
    return result;
}
