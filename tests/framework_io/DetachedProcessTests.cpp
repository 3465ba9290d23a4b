#include "support/ScratchFolder.h"

#include "DetachedProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::ReadFile;
using testsupport::ScratchFolder;

// Writes each argument in brackets, then the marker variable, and renames
// the report into place so that it is never read half-written.
std::string const kArgumentReporter =
    "#!/bin/sh\n"
    "{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
    "  echo \"mark=$DETACHED_MARK\"; } > \"$0.tmp\"\n"
    "mv \"$0.tmp\" \"$0.report\"\n";

// Arguments reach the program word for word, never read as shell text, and
// the program sees our environment.
TEST(StartDetached, PassesEachArgumentAsItIsWithOurEnvironment)
{
    ScratchFolder scratch;
    std::string const program = scratch.write("run me", kArgumentReporter, 0755).string();
    ::setenv("DETACHED_MARK", "ours", 1);
    int const result = fw::StartDetached(program, {"two words", "it's", "$HOME", "a;b", "", "*"});
    ::unsetenv("DETACHED_MARK");
    ASSERT_EQ(0, result);
    // The shell in between has been waited for; the program is not our child.
    int status;
    EXPECT_EQ(-1, ::waitpid(-1, &status, WNOHANG));
    EXPECT_EQ(ECHILD, errno);

    std::string const report = program + ".report";
    for (int i = 0; i < 1000 && ::access(report.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ("[two words]\n[it's]\n[$HOME]\n[a;b]\n[]\n[*]\nmark=ours\n", ReadFile(report));
}

// A program that cannot run is said, with the system's reason, and leaves
// nothing behind.
TEST(StartDetached, ReportsWhyAProgramCannotStart)
{
    ScratchFolder scratch;
    scratch.write("not executable", kArgumentReporter, 0644);
    scratch.write("no interpreter", "#!/nowhere/sh\n", 0755);
    scratch.write("no script", "just words\n", 0755);
    ::mkdir((scratch / "folder").c_str(), 0755);
    struct Case {
        char const* name;
        int error;
    };
    for (Case const c : {Case{"missing", ENOENT}, Case{"not executable", EACCES}, Case{"no interpreter", ENOENT},
                         Case{"no script", ENOEXEC}, Case{"folder", EACCES}}) {
        EXPECT_EQ(c.error, fw::StartDetached((scratch / c.name).string(), {})) << c.name;
        int status;
        EXPECT_EQ(-1, ::waitpid(-1, &status, WNOHANG)) << c.name;
    }
}

// The program starts as from a fresh login: none of our ignored or blocked
// signals (Ctrl+C must stop it, a closed pipe end it), standard input from
// /dev/null and none of our descriptors.
TEST(StartDetached, GivesTheProgramACleanStart)
{
    ScratchFolder scratch;
    std::string const report = (scratch / "report").string();
    int const ours = ::open("/dev/null", O_RDONLY); // not close-on-exec
    ASSERT_GE(ours, 0);
    struct sigaction ignore{}, savedInt{}, savedPipe{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &savedInt);
    ::sigaction(SIGPIPE, &ignore, &savedPipe);
    sigset_t blocked, saved;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &saved);

    // Read by the shell itself: a command it starts would see the shell's
    // mask while the shell blocks signals around starting it.
    std::string const script = "{ while read -r k v; do case $k in SigBlk:|SigIgn:) echo \"$k $v\";; esac; "
                               "done < /proc/$$/status; "
                               "[ -e /proc/$$/fd/" + std::to_string(ours) + " ] && echo ours-open; "
                               "readlink /proc/$$/fd/0; } > '" + report + ".tmp'; mv '" + report + ".tmp' '" +
                               report + "'";
    int const result = fw::StartDetached("/bin/sh", {"-c", script});

    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::sigaction(SIGINT, &savedInt, nullptr);
    ::sigaction(SIGPIPE, &savedPipe, nullptr);
    ::close(ours);
    ASSERT_EQ(0, result);
    for (int i = 0; i < 1000 && ::access(report.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ("SigBlk: 0000000000000000\nSigIgn: 0000000000000000\n/dev/null\n", ReadFile(report));
}

}
