/*
 * Runs one command through `/bin/sh -c` in a process group of its own, with standard output and
 * error merged into one pipe and, when interactive, a second pipe for its standard input. start()
 * spawns the shell and keeps its pid and the parent's pipe ends; pump() and wait() read whatever
 * the pipe holds into output_ and call reap(), which records the exit status, drains the pipe and
 * closes both pipes. A positive pid_ is the only sign of a running command, and every public call
 * checks it. Output grows until takeOutput() hands it over and empties it.
 */
#include "ShellProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The process environment, which commandEnvironment() copies.
extern char** environ;

namespace {

// The launcher's folder comes first in PATH: the tools it ships (our ditto)
// stand there.
std::vector<std::string> commandEnvironment()
{
    std::string path;
    std::vector<std::string> env;
    // Every entry but PATH is copied as it stands; PATH is taken out to be rebuilt.
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "PATH=", 5) == 0)
            path = *e + 5;
        else
            env.emplace_back(*e);
    }
    // With no PATH, or an empty one, the shell gets these standard folders.
    if (path.empty())
        path = "/usr/local/bin:/usr/bin:/bin";
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // For a launcher at /opt/app/launcher and PATH=/usr/bin this gives PATH=/opt/app:/usr/bin;
    // when /proc/self/exe cannot be read PATH is kept as it was.
    if (!ec)
        path = exe.parent_path().string() + ":" + path;
    env.push_back("PATH=" + path);
    return env;
}

}

ShellProcess::~ShellProcess()
{
    terminate();
}

bool ShellProcess::start(std::string const& command, bool interactive)
{
    // A command still running is killed first, and output and status are reset, so any failure
    // below leaves status -1 and no output.
    terminate();
    output_.clear();
    status_ = -1;
    if (command.find('\0') != std::string::npos)
        return false;

    int ends[2];
    // O_CLOEXEC keeps the pipe ends out of the child; only the dup2 copies on its standard
    // descriptors stay open there.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    // The UniqueFd owners close every pipe end on each early return.
    base::UniqueFd outRead(ends[0]), outWrite(ends[1]);
    base::UniqueFd inRead, inWrite;
    // Without interactive, in_ stays invalid, so write() refuses.
    if (interactive) {
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        inRead.reset(ends[0]);
        inWrite.reset(ends[1]);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (interactive)
        posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    // Standard output and error share one pipe, so their text comes in the order it was written.
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDERR_FILENO);

    // A process group of its own, so terminate() reaches everything the
    // command started; SIGPIPE back to default, as the framework ignores it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Group 0 makes the child's pid its group id, which terminate() signals as -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    sigemptyset(&signals);
    // An empty mask, so the child does not inherit the signals the spawning thread blocks.
    posix_spawnattr_setsigmask(&attributes, &signals);

    std::vector<std::string> env = commandEnvironment();
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string sh = "sh", dashC = "-c", text = command;
    char* argv[] = {sh.data(), dashC.data(), text.data(), nullptr};

    pid_t pid = -1;
    int const rc = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // rc is an error number, not -1 with errno; the pipes close as the owners go out of scope.
    if (rc != 0)
        return false;
    pid_ = pid;
    out_ = std::move(outRead);
    in_ = std::move(inWrite);
    // The write end of the output pipe closes in the parent when start returns, so end of file
    // comes once the command and everything holding the pipe have closed it; nonblocking reads let
    // readAvailable() stop at EAGAIN.
    fcntl(out_.get(), F_SETFL, fcntl(out_.get(), F_GETFL) | O_NONBLOCK);
    return true;
}

void ShellProcess::readAvailable()
{
    char buffer[65536];
    // Reads until the pipe is empty for now; end of file (0) or any other error closes it, which
    // ends the loop.
    while (out_.valid()) {
        ssize_t const n = ::read(out_.get(), buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        out_.reset(); // end of output, or an error that will not pass
    }
}

void ShellProcess::reap(bool block)
{
    if (pid_ <= 0)
        return;
    int st = 0;
    pid_t r;
    // Retried when a signal interrupts the wait.
    do
        r = ::waitpid(pid_, &st, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    // Only without block: the command has not ended yet.
    if (r == 0)
        return;
    if (r == pid_)
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    else
        status_ = -1; // someone else reaped it
    // From here running() is false, so pump(), write() and terminate() do nothing more to this
    // process.
    pid_ = -1;
    // What the command wrote before it ended is in the pipe now; children it
    // left behind may hold the pipe open, so do not wait for its end.
    readAvailable();
    closePipes();
}

void ShellProcess::closePipes()
{
    out_.reset();
    in_.reset();
}

void ShellProcess::pump(int timeoutMs)
{
    // After the command has ended output_ already holds all that was drained, so nothing is read.
    if (!running())
        return;
    if (out_.valid()) {
        pollfd p{out_.get(), POLLIN, 0};
        // With a timeout of 0 this returns at once when the pipe is empty.
        if (::poll(&p, 1, timeoutMs) > 0)
            readAvailable();
    }
    reap(false);
}

void ShellProcess::wait()
{
    while (running()) {
        // While the pipe is open, reads in slices of at most 100 ms and checks for the end between
        // them; once it is closed, blocks in waitpid.
        if (out_.valid())
            pump(100);
        else
            reap(true);
    }
}

void ShellProcess::terminate()
{
    if (running()) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        // Blocks until the killed shell is gone, leaving status 137.
        reap(true);
    }
    // Also run when nothing is running, to close pipes still held.
    closePipes();
}

bool ShellProcess::write(std::string_view bytes)
{
    if (!running() || !in_.valid())
        return false;
    // A command that has closed its input must not take the launcher down
    // with SIGPIPE: block it for this thread while writing, and take any it
    // raised before unblocking.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // The previous mask is kept to be restored exactly at the end.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool ok = true;
    // The input pipe is blocking, so a write may wait until the command reads; partial writes
    // continue with the rest.
    while (!bytes.empty()) {
        ssize_t const n = ::write(in_.get(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (errno == EPIPE) {
                timespec const now{0, 0};
                // A zero timeout takes a SIGPIPE this write left pending without waiting, so it is
                // not delivered once the mask is restored.
                sigtimedwait(&pipeSignal, nullptr, &now);
            }
            ok = false;
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

std::string ShellProcess::takeOutput()
{
    std::string out;
    // Swapping hands over the text without a copy and leaves output_ empty.
    out.swap(output_);
    return out;
}
