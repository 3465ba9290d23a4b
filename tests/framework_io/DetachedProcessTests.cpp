#include "support/ScratchFolder.h"

#include "DetachedProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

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

}
