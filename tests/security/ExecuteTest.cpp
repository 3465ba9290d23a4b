// Starting a tool once the administrator right is held.
#include "Children.h"
#include "Support.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// A line from the tool, or "" if none came in time.
std::string readLine(FILE* stream) {
    pollfd p{fileno(stream), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kChildTimeout.count())) != 1) return "";
    char buf[256];
    return std::fgets(buf, sizeof buf, stream) != nullptr ? buf : "";
}

// Everything the tool writes until it closes its output, or "" on time-out.
// Reads the descriptor itself, so a stalled tool cannot block a buffered read.
std::string readToEnd(FILE* stream) {
    std::string out;
    char buf[256];
    for (;;) {
        pollfd p{fileno(stream), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(kChildTimeout.count())) != 1) return "";
        ssize_t n = ::read(fileno(stream), buf, sizeof buf);
        if (n <= 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

class ExecuteTest : public PolicyTest {
protected:
    void SetUp() override {
        PolicyTest::SetUp();
        writePolicy("system.privilege.admin allow\n");
        ref_ = newRef();
    }
    void TearDown() override {
        killChildren();
        AuthorizationFree(ref_, kAuthorizationFlagDefaults);
        PolicyTest::TearDown();
    }
    AuthorizationRef ref_ = nullptr;
};

// Also shows the stream is the tool's only other end: cat ends when we close it.
TEST_F(ExecuteTest, ToolTalksThroughThePipe) {
    FILE* pipe = nullptr;
    ASSERT_EQ(AuthorizationExecuteWithPrivileges(ref_, "/bin/cat", kAuthorizationFlagDefaults, nullptr, &pipe),
              errAuthorizationSuccess);
    ASSERT_NE(pipe, nullptr);
    EXPECT_TRUE(holds(ref_, kAuthorizationRightExecute));

    std::fputs("hello, tool\n", pipe);
    std::fflush(pipe);
    EXPECT_EQ(readLine(pipe), "hello, tool\n");
    std::fputs("second line\n", pipe);
    std::fflush(pipe);
    EXPECT_EQ(readLine(pipe), "second line\n");

    std::fclose(pipe);
    EXPECT_EQ(waitForAnyChild(), 0);
}

TEST_F(ExecuteTest, ToolGetsPathAsArgv0ThenTheArguments) {
    char arg1[] = "/proc/self/cmdline";
    char* const args[] = {arg1, nullptr};
    FILE* pipe = nullptr;
    ASSERT_EQ(AuthorizationExecuteWithPrivileges(ref_, "/bin/cat", 0, args, &pipe), errAuthorizationSuccess);
    EXPECT_EQ(readToEnd(pipe), std::string("/bin/cat\0/proc/self/cmdline\0", 28));
    std::fclose(pipe);
    EXPECT_EQ(waitForAnyChild(), 0);
}

TEST_F(ExecuteTest, WithoutPipeTheToolStillRuns) {
    char c[] = "-c", script[] = "exit 7";
    char* const args[] = {c, script, nullptr};
    ASSERT_EQ(AuthorizationExecuteWithPrivileges(ref_, "/bin/sh", 0, args, nullptr), errAuthorizationSuccess);
    EXPECT_EQ(waitForAnyChild(), 7);
}

// The one child of this process, found by its parent id; 0 when there is
// not exactly one.
pid_t onlyChild() {
    pid_t found = 0;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == ::getpid()) {
            found = static_cast<pid_t>(std::stoi(entry.path().filename().string()));
            ++count;
        }
    }
    return count == 1 ? found : 0;
}

// The tool gets the pipe as 0 and 1 and the caller's 2, nothing else: not a
// descriptor the caller left without close-on-exec, nor the caller's ignored
// signals or signal mask. The call returns once the tool has been exec'd.
TEST_F(ExecuteTest, ToolStartsClean) {
    int null = ::open("/dev/null", O_RDONLY);
    int leaked = ::fcntl(null, F_DUPFD, 40);
    ::close(null);
    ASSERT_GE(leaked, 40);
    sigset_t usr1, before;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &before);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &previous);

    char seconds[] = "30";
    char* const args[] = {seconds, nullptr};
    FILE* pipe = nullptr;
    OSStatus status = AuthorizationExecuteWithPrivileges(ref_, "/bin/sleep", 0, args, &pipe);
    ::sigaction(SIGINT, &previous, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(leaked);
    ASSERT_EQ(status, errAuthorizationSuccess);

    pid_t tool = onlyChild();
    ASSERT_NE(tool, 0);
    std::string proc = "/proc/" + std::to_string(tool);
    std::set<std::string> fds;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd"))
        fds.insert(entry.path().filename().string());
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));
    std::ifstream in(proc + "/status");
    std::string signals;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) signals += line + "\n";
    EXPECT_EQ(signals, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
    std::fclose(pipe);
}

// A tool that cannot be started is reported, and leaves no child behind.
TEST_F(ExecuteTest, ToolThatCannotRunFails) {
    struct Case {
        const char* what;
        std::string path;
    };
    for (const Case& c : {Case{"missing", dir() + "/no-such-tool"}, Case{"not executable", policyPath()},
                          Case{"a folder", dir()}, Case{"empty path", ""}}) {
        FILE* pipe = reinterpret_cast<FILE*>(uintptr_t{0xdead});
        EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref_, c.path.c_str(), 0, nullptr, &pipe),
                  errAuthorizationToolExecuteFailure)
            << c.what;
        EXPECT_EQ(pipe, nullptr) << c.what;
        EXPECT_TRUE(noChildren()) << c.what;
    }
}

TEST_F(ExecuteTest, NeedsTheAdministratorRight) {
    struct Case {
        const char* rules;
        OSStatus status;
    };
    for (const Case& c : {Case{"system.privilege.admin deny\n", errAuthorizationDenied},
                          Case{"system.privilege.admin cancel\n", errAuthorizationCanceled}}) {
        writePolicy(c.rules);
        AuthorizationRef ref = newRef();
        FILE* pipe = nullptr;
        EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref, "/bin/true", 0, nullptr, &pipe), c.status) << c.rules;
        EXPECT_EQ(pipe, nullptr);
        EXPECT_TRUE(noChildren()) << c.rules;
        AuthorizationFree(ref, kAuthorizationFlagDefaults);
    }
}

// Asked as with interaction allowed: without a terminal the answer is that
// nobody could be asked.
TEST_F(ExecuteTest, AuthenticateWithoutTerminal) {
    writePolicy("");
    std::optional<std::string> report = runWithoutTerminal([] {
        AuthorizationRef ref = nullptr;
        AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &ref);
        return std::to_string(AuthorizationExecuteWithPrivileges(ref, "/bin/true", 0, nullptr, nullptr));
    });
    EXPECT_EQ(report, std::to_string(errAuthorizationInteractionNotAllowed));
}

// The administrator right is asked on the terminal like any other.
TEST_F(ExecuteTest, AuthenticateOnTerminal) {
    writePolicy("");
    PtyChild child([] {
        AuthorizationRef ref = nullptr;
        AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &ref);
        OSStatus status = AuthorizationExecuteWithPrivileges(ref, "/bin/true", 0, nullptr, nullptr);
        return std::to_string(status) + " exit=" + std::to_string(waitForAnyChild());
    });
    ASSERT_TRUE(child.waitFor("Allow \"system.privilege.admin\"? [yes/no] ")) << "shown: " << child.screen();
    child.type("yes\n");
    EXPECT_EQ(child.result(), "0 exit=0");
}

}  // namespace
