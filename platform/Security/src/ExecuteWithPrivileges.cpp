// AuthorizationExecuteWithPrivileges: starts a tool once the reference holds
// the administrator right. There is no privilege change here; the tool runs
// as the caller.
#include "Guard.h"
#include "Registry.h"
#include "Rights.h"
#include "UniqueFd.h"

#include <Security/Authorization.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace security;

namespace {

// Closes [low, high]; one by one up to `limit` where the kernel lacks
// close_range.
void closeRange(int low, unsigned high, int limit) {
    if (low < 0 || static_cast<unsigned>(low) > high) return;
    if (::close_range(static_cast<unsigned>(low), high, 0) == 0) return;
    for (int fd = low; fd < limit && static_cast<unsigned>(fd) <= high; ++fd) ::close(fd);
}

// The tool gets no descriptor of the caller's beyond 0, 1 and 2 (the pipe,
// when there is one), whether or not the caller marked them close-on-exec;
// `keep` reports a failed exec and closes itself on a successful one.
void closeInherited(int keep, int limit) {
    if (keep >= 3) {
        closeRange(3, static_cast<unsigned>(keep) - 1, limit);
        closeRange(keep + 1, ~0U, limit);
    } else {
        closeRange(3, ~0U, limit);
    }
}

// exec keeps ignored signals ignored and the signal mask as it was: the tool
// starts with the defaults instead of whatever its caller chose for itself.
void resetSignals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Runs in the forked child, so only async-signal-safe calls: the caller may
// have other threads holding locks. Reports errno on `status` if exec fails.
[[noreturn]] void runTool(const char* path, char* const* argv, int status, int socket, int fdLimit) {
    // Move both ends above 0 and 1 first, so joining the socket to stdin and
    // stdout cannot close either of them.
    int report = ::fcntl(status, F_DUPFD_CLOEXEC, 3);
    if (report < 0) report = status;
    int err = 0;
    if (socket >= 0) {
        int s = ::fcntl(socket, F_DUPFD_CLOEXEC, 3);
        if (s < 0 || ::dup2(s, STDIN_FILENO) < 0 || ::dup2(s, STDOUT_FILENO) < 0) err = errno;
    }
    if (err == 0) {
        closeInherited(report, fdLimit);
        resetSignals();
        ::execv(path, argv);
        err = errno;
    }
    while (::write(report, &err, sizeof err) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

}  // namespace

extern "C" OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char* pathToTool,
                                                       AuthorizationFlags options, char* const* arguments,
                                                       FILE** communicationsPipe) {
    if (communicationsPipe != nullptr) *communicationsPipe = nullptr;
    return guarded([&]() -> OSStatus {
        if (!registry::live(authorization)) return errAuthorizationInvalidRef;
        if (pathToTool == nullptr) return errAuthorizationInvalidPointer;
        if ((options & ~kKnownFlags) != 0) return errAuthorizationInvalidFlags;

        AuthorizationItem admin{kAuthorizationRightExecute, 0, nullptr, 0};
        AuthorizationRights rights{1, &admin};
        OSStatus status = obtainRights(
            authorization, &rights, kAuthorizationFlagExtendRights | kAuthorizationFlagInteractionAllowed, nullptr);
        if (status != errAuthorizationSuccess) return status;

        // Built before fork: the child must not allocate.
        std::vector<char*> argv{const_cast<char*>(pathToTool)};
        for (char* const* a = arguments; a != nullptr && *a != nullptr; ++a) argv.push_back(*a);
        argv.push_back(nullptr);

        base::UniqueFd ours, theirs;
        if (communicationsPipe != nullptr) {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return errAuthorizationInternal;
            ours.reset(pair[0]);
            theirs.reset(pair[1]);
        }
        // Closed on a successful exec, so a read of 0 bytes means the tool started.
        int statusPipe[2];
        if (::pipe2(statusPipe, O_CLOEXEC) != 0) return errAuthorizationInternal;
        base::UniqueFd statusRead(statusPipe[0]), statusWrite(statusPipe[1]);

        // Asked before fork: only needed where close_range is missing.
        rlimit files{};
        int fdLimit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                          ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                          : 1 << 16;

        pid_t pid = ::fork();
        if (pid < 0) return errAuthorizationInternal;
        if (pid == 0) runTool(pathToTool, argv.data(), statusWrite.get(), theirs.get(), fdLimit);

        statusWrite.reset();
        theirs.reset();
        int childErrno = 0;
        ssize_t n;
        do {
            n = ::read(statusRead.get(), &childErrno, sizeof childErrno);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            // The child exits at once; reap it, as the caller never learns its pid.
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            return errAuthorizationToolExecuteFailure;
        }

        if (communicationsPipe != nullptr) {
            FILE* stream = ::fdopen(ours.get(), "r+");
            // The tool runs on and sees end of input once our end is closed.
            if (stream == nullptr) return errAuthorizationInternal;
            ours.release();
            *communicationsPipe = stream;
        }
        return errAuthorizationSuccess;
    });
}
