// The privileged tool: a run through AuthorizationExecuteWithPrivileges and
// the stdio pipe the system hands back, kept in StreamHandle. Every pipe
// method leaves LastError -1 when there is no pipe.
#include "AuthorizationClasses.h"

#include <Security/Authorization.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vostrel {

namespace {

constexpr int32_t kStopped = -1;

// The tool's argument vector: one text per element (nil reads as empty),
// then a null pointer and two spare ones. Null for no array or an empty
// one, and when it cannot be allocated. The texts stay the array's.
char** argumentVector(HostObject parameters)
{
    if (!parameters)
        return nullptr;
    int32_t const last = RuntimeUBound(parameters);
    if (last < 0)
        return nullptr;
    auto** vector = static_cast<char**>(std::calloc(static_cast<size_t>(last) + 4, sizeof(char*)));
    if (!vector)
        return nullptr;
    for (int32_t i = 0; i <= last; ++i) {
        HostString* element = RuntimeDirectReadStringArray(parameters, i);
        vector[i] = const_cast<char*>(HostStringText(element));
        // The array keeps its own reference, so the text outlives the run.
        if (element)
            REALUnlockString(element);
    }
    return vector;
}

// Writing to a tool that has ended raises SIGPIPE, which ends a host that
// does not ignore it; the plug-in must not rely on its host for that. While
// this object lives the signal is blocked for the calling thread, and one
// that its writes raised is taken before the mask is put back; the host's
// disposition is never touched.
class QuietSigpipe {
public:
    QuietSigpipe()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        wasPending_ = pending();
    }
    ~QuietSigpipe()
    {
        int const saved = errno;
        if (!wasPending_ && pending()) {
            timespec const now{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        errno = saved;
    }
    QuietSigpipe(QuietSigpipe const&) = delete;
    QuietSigpipe& operator=(QuietSigpipe const&) = delete;

private:
    static bool pending()
    {
        sigset_t set;
        return sigpending(&set) == 0 && sigismember(&set, SIGPIPE) == 1;
    }

    sigset_t pipe_;
    sigset_t previous_;
    bool wasPending_ = false;
};

// Writes straight to the descriptor, so that the count says what reached the
// tool and a dead tool shows as 0 at once, not at some later flush. The
// system's pipe is a socket, where MSG_NOSIGNAL keeps SIGPIPE away; any other
// descriptor is written with the signal held off.
size_t writeToTool(FILE* pipe, char const* bytes, size_t size)
{
    int const fd = ::fileno(pipe);
    bool socket = true;
    size_t done = 0;
    while (done < size) {
        ssize_t n = -1;
        if (socket) {
            n = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL);
            if (n < 0 && errno == ENOTSOCK) {
                socket = false;
                continue;
            }
        } else {
            QuietSigpipe quiet;
            n = ::write(fd, bytes + done, size - done);
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

}

void ClosePipe(AuthorizationData& d)
{
    QuietSigpipe quiet;
    std::fclose(PipeOf(d));
    d.streamHandle = 0;
}

void ExecuteOpenStream(HostObject self, HostString* toolpath, HostObject parameters, int32_t openstream)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kStopped;
    if (!toolpath)
        return;
    char** vector = argumentVector(parameters);
    // A run with a pipe replaces the old one; a run without one leaves an
    // open pipe alone, so its tool can still be talked to.
    if (openstream && d.streamHandle != 0)
        ClosePipe(d);
    FILE* pipe = nullptr;
    OSStatus const status = AuthorizationExecuteWithPrivileges(RefOf(d), HostStringText(toolpath),
                                                               kAuthorizationFlagDefaults, vector,
                                                               openstream ? &pipe : nullptr);
    d.lastError = status;
    if (status == errAuthorizationSuccess && openstream)
        d.streamHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pipe));
    std::free(vector);
}

void Execute(HostObject self, HostString* toolpath, HostObject parameters)
{
    ExecuteOpenStream(self, toolpath, parameters, 0);
}

void CloseStream(HostObject self)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kStopped;
    if (d.streamHandle == 0)
        return;
    ClosePipe(d);
    d.lastError = 0;
}

int32_t WriteStream(HostObject self, HostString* s)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kStopped;
    if (d.streamHandle == 0)
        return 0;
    FILE* pipe = PipeOf(d);
    {
        // Anything stdio still holds goes first, to keep the order.
        QuietSigpipe quiet;
        std::fflush(pipe);
    }
    size_t const written = writeToTool(pipe, HostStringText(s), static_cast<size_t>(HostStringLength(s)));
    d.lastError = 0;
    return static_cast<int32_t>(written);
}

HostString* ReadStream(HostObject self, int32_t count)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kStopped;
    // A negative count is no request: nothing is read and LastError says so.
    if (d.streamHandle == 0 || count < 0)
        return nullptr;
    auto* buffer = static_cast<char*>(std::calloc(static_cast<size_t>(count) + 10, 1));
    if (!buffer)
        return nullptr;
    size_t const got = std::fread(buffer, 1, static_cast<size_t>(count), PipeOf(d));
    HostString* result = got > 0 ? BuildHostString(buffer, static_cast<int32_t>(got), kEncodingBytes) : nullptr;
    std::free(buffer);
    d.lastError = 0;
    return result;
}

int32_t EOFStream(HostObject self)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kStopped;
    if (d.streamHandle == 0)
        return 0;
    d.lastError = 0;
    return std::feof(PipeOf(d)) ? 1 : 0;
}

void FlushStream(HostObject self)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kStopped;
    if (d.streamHandle == 0)
        return;
    {
        QuietSigpipe quiet;
        std::fflush(PipeOf(d));
    }
    d.lastError = 0;
}

int32_t Wait(HostObject self)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kStopped;
    if (d.streamHandle == 0)
        return 0;
    int status = 0;
    pid_t const child = ::wait(&status);
    d.lastError = status;
    return static_cast<int32_t>(child);
}

void MakeStreamAsyncron(HostObject self)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kStopped;
    if (d.streamHandle == 0)
        return;
    int const fd = ::fileno(PipeOf(d));
    int const flags = ::fcntl(fd, F_GETFL);
    // Unreadable flags must not be written back as all bits set.
    if (flags == -1)
        return;
    d.lastError = ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}
