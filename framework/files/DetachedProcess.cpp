#include "DetachedProcess.h"

#include "UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace fw {

namespace {

// Everything the two children do lies between fork and exec, where only
// calls that are safe after a fork may run: no allocation, no locks.

void WriteError(int fd, int error)
{
    while (::write(fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

// Closes every descriptor from `first` to `last` (inclusive).
void CloseRange(int first, unsigned last)
{
    if (first < 0 || static_cast<unsigned>(first) > last)
        return;
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), last, 0) == 0)
        return;
#endif
    long const open = ::sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < open && static_cast<unsigned long>(fd) <= last; ++fd)
        ::close(static_cast<int>(fd));
}

// Closes every descriptor from `first` on but `keep`.
void CloseFrom(int first, int keep)
{
    CloseRange(first, static_cast<unsigned>(keep) - 1);
    CloseRange(keep + 1, ~0U);
}

// The program's start as if from a fresh login shell: our ignored signals
// (SIGPIPE), blocked signals and descriptors are ours, not its.
[[noreturn]] void Exec(char const* program, char* const argv[], int errorPipe)
{
    // The kernel's own call: the C library keeps two real-time signals to
    // itself and refuses them, yet one ignored by whoever started us would
    // stay ignored in the program. SIGKILL and SIGSTOP refuse; no matter.
    struct {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        uint64_t mask;
    } const dflt{SIG_DFL, 0, nullptr, 0};
    for (int sig = 1; sig < NSIG; ++sig)
        ::syscall(SYS_rt_sigaction, sig, &dflt, nullptr, sizeof dflt.mask);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    int const null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0) {
        WriteError(errorPipe, errno);
        ::_exit(127);
    }
    CloseFrom(STDERR_FILENO + 1, errorPipe);
    // The pipe closes with a successful exec: the parent then reads nothing.
    ::execve(program, argv, environ);
    WriteError(errorPipe, errno);
    ::_exit(127);
}

}

int StartDetached(std::string const& program, std::vector<std::string> const& arguments)
{
    // Built before the fork: the children may not allocate.
    std::string name = program;
    std::vector<std::string> words = arguments;
    std::vector<char*> argv{name.data()};
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return errno;
    base::UniqueFd errorRead(ends[0]), errorWrite(ends[1]);
    // Above the standard three, which the program's start replaces.
    if (errorWrite.get() <= STDERR_FILENO) {
        base::UniqueFd moved(::fcntl(errorWrite.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
        if (!moved.valid())
            return errno;
        errorWrite = std::move(moved);
    }

    // A child in a new session starts the program as its own child and
    // exits at once: waiting for it leaves no zombie, and the program,
    // orphaned, is never ours to wait for.
    pid_t const child = ::fork();
    if (child < 0)
        return errno;
    if (child == 0) {
        errorRead.reset();
        if (::setsid() < 0) {
            WriteError(errorWrite.get(), errno);
            ::_exit(127);
        }
        pid_t const grandchild = ::fork();
        if (grandchild < 0) {
            WriteError(errorWrite.get(), errno);
            ::_exit(127);
        }
        if (grandchild == 0)
            Exec(name.c_str(), argv.data(), errorWrite.get());
        ::_exit(0);
    }

    errorWrite.reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Nothing comes before the exec succeeded or failed: the write end
    // closes then, in the program or with the failed child.
    int error = 0;
    ssize_t got;
    do
        got = ::read(errorRead.get(), &error, sizeof error);
    while (got < 0 && errno == EINTR);
    errorRead.reset();
    if (got == static_cast<ssize_t>(sizeof error))
        return error != 0 ? error : ECHILD;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ECHILD;
    return 0;
}

}
