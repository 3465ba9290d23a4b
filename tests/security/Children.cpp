/*
 * Runs test bodies in forked children and collects the string each body returns over a pipe, with
 * every wait bounded by a steady-clock deadline. runWithoutTerminal forks into a new session with
 * no terminal. PtyChild forks onto a pty: the test reads the master with waitFor, writes it with
 * type and closes it with hangUp, then result drains the pipe and reaps the child. reap kills only
 * when reading timed out. waitForAnyChild, killChildren and noChildren deal with children the
 * tested library starts, found through /proc.
 */
#include "Children.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A negative timeout would make poll wait forever, so a passed deadline becomes 0, a single
// non-blocking check.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads whatever is ready within the deadline; 0 at end, -1 on time-out.
ssize_t readBefore(int fd, char* buf, size_t size, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, msLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // Zero ready means the deadline passed; any other poll error is also reported as a
        // time-out.
        if (ready <= 0) return -1;
        ssize_t n = ::read(fd, buf, size);
        if (n < 0 && errno == EINTR) continue;
        // A pty master reports EIO once the child side is gone: that is its end.
        return n < 0 ? 0 : n;
    }
}

std::optional<std::string> readAll(int fd, Clock::time_point deadline) {
    std::string out;
    char buf[512];
    for (;;) {
        ssize_t n = readBefore(fd, buf, sizeof buf, deadline);
        // A time-out discards whatever was read, so callers never mistake partial output for a
        // result.
        if (n < 0) return std::nullopt;
        if (n == 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

// _exit skips the parent's exit handlers and static destructors in the forked copy; a failed write
// stops quietly and leaves a short report.
[[noreturn]] void finishChild(int report, const ChildBody& body) {
    std::string result = body();
    const char* p = result.data();
    size_t left = result.size();
    while (left > 0) {
        ssize_t n = ::write(report, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::_exit(0);
}

// Kills the child if it is still there and reaps it; true if it exited 0.
bool reap(pid_t pid, bool kill) {
    if (kill) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::string> runWithoutTerminal(const ChildBody& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    // setsid drops the controlling terminal, so the body cannot reach the tests' terminal.
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::setsid();
        finishChild(pipeFds[1], body);
    }
    ::close(pipeFds[1]);
    // The parent's write end is closed first, or the read would never see end of file.
    std::optional<std::string> out = readAll(pipeFds[0], Clock::now() + kChildTimeout);
    ::close(pipeFds[0]);
    // Only a timed-out child is killed; a child that sent its report is waited for normally.
    bool exited = reap(pid, !out.has_value());
    if (!exited) return std::nullopt;
    return out;
}

PtyChild::PtyChild(const ChildBody& body) {
    int pipeFds[2];
    // On failure pid_ stays -1, so started() is false and result gives nullopt.
    if (::pipe(pipeFds) != 0) return;
    pid_t pid = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return;
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        // Survive the test closing the terminal, to report what the call said.
        ::signal(SIGHUP, SIG_IGN);
        finishChild(pipeFds[1], body);
    }
    pid_ = pid;
    ::close(pipeFds[1]);
    report_ = pipeFds[0];
}

PtyChild::~PtyChild() {
    if (master_ >= 0) ::close(master_);
    if (report_ >= 0) ::close(report_);
    // A child whose result was never taken is killed here, so no test leaves one running.
    if (pid_ > 0) reap(pid_, true);
}

bool PtyChild::waitFor(std::string_view text) {
    auto deadline = Clock::now() + kChildTimeout;
    for (;;) {
        // Searching from consumed_ makes a repeated prompt need a new occurrence: with "ab ab"
        // shown, two waits for "ab" succeed and a third reads on.
        size_t at = screen_.find(text, consumed_);
        if (at != std::string::npos) {
            consumed_ = at + text.size();
            return true;
        }
        if (master_ < 0) return false;
        char buf[512];
        ssize_t n = readBefore(master_, buf, sizeof buf, deadline);
        // End of output and time-out both end the wait unmatched.
        if (n <= 0) return false;
        screen_.append(buf, static_cast<size_t>(n));
    }
}

void PtyChild::type(std::string_view keys) {
    // Loops over partial writes; after hangUp nothing is written.
    while (!keys.empty() && master_ >= 0) {
        ssize_t n = ::write(master_, keys.data(), keys.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        keys.remove_prefix(static_cast<size_t>(n));
    }
}

void PtyChild::hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

std::optional<std::string> PtyChild::result() {
    // A second call finds report_ closed and gives nullopt.
    if (pid_ <= 0 || report_ < 0) return std::nullopt;
    std::optional<std::string> out = readAll(report_, Clock::now() + kChildTimeout);
    ::close(report_);
    report_ = -1;
    bool exited = reap(pid_, !out.has_value());
    pid_ = -1;
    if (!exited) return std::nullopt;
    return out;
}

int waitForAnyChild(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t pid = ::waitpid(-1, &status, WNOHANG);
        // A child ended by a signal reports -1.
        if (pid > 0) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (pid < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) {
            killChildren();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void killChildren() {
    // Children are found by their parent id, as the library never tells us
    // the pids of the tools it starts.
    std::error_code ec;
    // Entries without a readable stat file, such as non-numeric ones, fail getline and are
    // skipped.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // Fields after the command name, which is in parentheses: state, ppid.
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        if (!(rest >> state >> ppid) || ppid != ::getpid()) continue;
        ::kill(static_cast<pid_t>(std::stoi(entry.path().filename().string())), SIGKILL);
    }
    // Reaps until waitpid fails with something other than EINTR, normally ECHILD.
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
}

bool noChildren() {
    // An ended but unreaped child counts, and this call reaps it.
    return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}
