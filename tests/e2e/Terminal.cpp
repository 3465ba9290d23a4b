/*
 * Starts a launcher in a session of its own, with standard input and output on /dev/null and
 * standard error on the slave side of a pseudo-terminal, and collects what it writes from the
 * master side into shown_. Both readUntil and close pull output through drain, so the launcher's
 * writes never pile up unread. close sends SIGUSR1, polls for the exit while draining, kills the
 * launcher if it is still running at the limit, and fails the test on a sanitizer report. The
 * destructor kills and reaps any launcher that close has not reaped.
 */
#include "Terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

// A width of 0 also sets 0 rows, a size with no dimensions at all; any other width gets 24 rows.
// The ioctl result is ignored.
void setSize(int fd, unsigned short columns)
{
    winsize size{};
    size.ws_row = columns ? 24 : 0;
    size.ws_col = columns;
    ioctl(fd, TIOCSWINSZ, &size);
}

}

LauncherOnTerminal::LauncherOnTerminal(Variant v, Home const& home, std::map<std::string, std::string> extraEnv,
                                       unsigned short columns)
{
    // O_NOCTTY keeps the test process from taking this terminal as its own controlling one.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    setSize(master_, columns);
    std::string const terminal = ptsname(master_);

    // A session of its own, in which opening the terminal makes it the
    // controlling one.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Only descriptor 2 is the terminal, opened in the child after POSIX_SPAWN_SETSID has made the
    // new session.
    posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    // Entries in extraEnv replace those of the same name from the home's environment.
    auto environment = home.environment();
    for (auto const& [k, value] : extraEnv)
        environment[k] = value;
    std::vector<std::string> envs;
    for (auto const& [k, value] : environment)
        envs.push_back(k + "=" + value);
    std::vector<char*> envp;
    // envp points into the strings held by envs, so envs must stay alive until posix_spawn
    // returns.
    for (auto& s : envs)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string const path = LauncherPath(v).string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    int const rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        ::close(master_);
        throw std::runtime_error("cannot start " + path);
    }
    pid_ = pid;
}

LauncherOnTerminal::~LauncherOnTerminal()
{
    // close sets pid_ to -1, so this only kills a launcher that was never closed.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
        ::close(master_);
}

// Waits up to timeoutMs and then reads at most one 4096-byte chunk, so one call may leave output
// behind. A timeout of 0 only checks what is already there, and read errors are ignored.
void LauncherOnTerminal::drain(int timeoutMs)
{
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return;
    char buf[4096];
    ssize_t const n = read(master_, buf, sizeof buf);
    if (n > 0)
        shown_.append(buf, size_t(n));
}

// done is checked before any read, so it returns true at once when it already holds. Each round
// waits at most 50 ms, so the limit can be overrun by about that much.
bool LauncherOnTerminal::readUntil(std::function<bool(std::string const&)> const& done,
                                   std::chrono::milliseconds limit)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!done(shown_)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        drain(50);
    }
    return true;
}

void LauncherOnTerminal::resize(unsigned short columns) { setSize(master_, columns); }

int LauncherOnTerminal::close(int limitSeconds)
{
    kill(pid_, SIGUSR1);
    int status = 0;
    bool ended = false;
    for (auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
         !ended && std::chrono::steady_clock::now() < limit;) {
        // WNOHANG keeps the loop from blocking in waitpid, so draining goes on while the launcher
        // shuts down.
        ended = waitpid(pid_, &status, WNOHANG) == pid_;
        // Kept drained, so the launcher never blocks writing.
        drain(10);
    }
    // Picks up output that arrived between the last poll and the exit.
    drain(0);
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (HasSanitizerReport(shown_))
        ADD_FAILURE() << "the launcher's run has a sanitizer report:\n" << shown_;
    // Gives -1 both on a kill at the limit and on a run that ended by a signal, since WIFEXITED is
    // then false.
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}
