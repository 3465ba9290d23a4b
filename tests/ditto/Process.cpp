/*
 * Starts a child with fork and execvp, wiring its stdin to /dev/null and its stdout and stderr to
 * two pipes, then drains both pipes to end of file and waits for the exit status. Setup failures
 * in the parent come back as a message in err with exitCode left at -1; failures in the child
 * after fork show as exit code 126 (folder or limit) or 127 (exec).
 */
#include "Process.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ditto_test {

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& workingDirectory,
                         unsigned long addressSpaceLimit, const std::vector<std::string>& environment)
{
    ProcessResult result;
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps these descriptors out of the executed program; the dup2 copies onto 0, 1 and
    // 2 do not carry the flag, so only those survive exec.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        result.err = "pipe failed";
        return result;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // execvp requires the argument list to end in a null pointer.
    args.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0)
            ::_exit(126);
        if (addressSpaceLimit) {
            rlimit limit{addressSpaceLimit, addressSpaceLimit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(126);
        }
        // putenv runs after fork, so only the child's environment changes.
        for (const std::string& variable : environment)
            ::putenv(const_cast<char*>(variable.c_str()));
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent's write ends are closed before this check so that the reads below see end of file
    // once the child exits.
    if (pid < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        result.err = "fork failed";
        return result;
    }

    // Both pipes are drained together so a chatty child cannot block on one.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int openPipes = 2;
    char buffer[4096];
    while (openPipes > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
            // A read of zero, or any error but EINTR, retires that pipe; the loop ends when both
            // are retired.
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace ditto_test
