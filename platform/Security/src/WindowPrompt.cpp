#include "WindowPrompt.h"

#include "AgentExit.h"
#include "Printable.h"
#include "UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace security {
namespace {

// The agent is installed beside this library, wherever that was loaded from.
std::string agentPath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&askInWindow), &info) == 0 || info.dli_fname == nullptr) return {};
    std::string library = info.dli_fname;
    size_t slash = library.rfind('/');
    if (slash == std::string::npos) return {};
    return library.substr(0, slash + 1) + agent::kFileName;
}

// The file name of the running program, as the user knows it from the
// desktop; argv[0] could say anything.
std::string programName() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return program_invocation_short_name;
    std::string exe(path, static_cast<size_t>(n));
    return exe.substr(exe.rfind('/') + 1);
}

// Spawn settings that give the agent a clean start: its standard input is
// `input` and it inherits no other descriptor of the caller's, and it starts
// with default signal handling and nothing blocked, whatever the caller chose.
class SpawnSettings {
public:
    explicit SpawnSettings(int input) {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
        ok_ = ::posix_spawn_file_actions_adddup2(&actions_, input, STDIN_FILENO) == 0 &&
              ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0;
        sigset_t all, none;
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        sigemptyset(&none);
        ok_ = ok_ && ::posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
              ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
              ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
    }
    ~SpawnSettings() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    bool ok() const { return ok_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    bool ok_ = false;
};

WindowAnswer answerOf(int status) {
    // Stopped by a signal (Ctrl+C at the terminal reaches it too, or the
    // session ending): nobody allowed anything.
    if (WIFSIGNALED(status)) return WindowAnswer::Refused;
    if (!WIFEXITED(status)) return WindowAnswer::Failed;
    switch (WEXITSTATUS(status)) {
        case agent::kAllowed:
            return WindowAnswer::Granted;
        case agent::kCancelled:
            return WindowAnswer::Refused;
        case agent::kNoDisplay:
            return WindowAnswer::NoDisplay;
        default:
            return WindowAnswer::Failed;
    }
}

}  // namespace

WindowAnswer askInWindow(std::string_view right) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return WindowAnswer::NoDisplay;

    // One window at a time: two at once would leave the user guessing which
    // question is whose.
    static std::mutex asking;
    std::lock_guard<std::mutex> lock(asking);

    const std::string path = agentPath();
    if (path.empty()) return WindowAnswer::NoDisplay;
    std::string program = printable(programName());
    std::string name = printable(right);
    char* argv[] = {const_cast<char*>(path.c_str()), program.data(), name.data(), nullptr};

    // The agent reads the end of this pipe as the caller's end: it takes its
    // window down when the caller dies without an answer.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return WindowAnswer::Failed;
    base::UniqueFd agentEnd(fds[0]), callerEnd(fds[1]);

    SpawnSettings settings(agentEnd.get());
    if (!settings.ok()) return WindowAnswer::Failed;
    pid_t pid = -1;
    // A missing agent means no window can be shown; the terminal may still ask.
    if (::posix_spawn(&pid, path.c_str(), settings.actions(), settings.attributes(), argv, environ) != 0)
        return WindowAnswer::NoDisplay;
    agentEnd.reset();

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return WindowAnswer::Failed;
    return answerOf(status);
}

}  // namespace security
