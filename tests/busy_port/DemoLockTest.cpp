// One demo at a time: a second demo started while one runs in the same tree
// says so and ends, before it builds or takes the servers' ports. The demo
// runs from a copy of the scripts folder whose install and build steps only
// say that they were reached.

#include "Harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace e2e;

namespace {

class DemoLock : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(scripts_);
        fs::copy_file(fs::path(TARNHOLT_TEST_SOURCE_DIR) / ".." / ".." / "scripts" / "demo", scripts_ / "demo");
        for (char const* step : {"install-deps", "build"})
            scratch_.write("tree/scripts/" + std::string(step), "echo reached " + std::string(step) + "; exit 3\n");
    }

    // The demo's exit status; its output in out_ and err_.
    int runDemo()
    {
        std::string const command = "bash '" + (scripts_ / "demo").string() + "' </dev/null >'" + out_.string() +
                                    "' 2>'" + err_.string() + "'";
        int const status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    testsupport::ScratchFolder scratch_;
    fs::path const scripts_ = scratch_ / "tree" / "scripts";
    fs::path const out_ = scratch_ / "out";
    fs::path const err_ = scratch_ / "err";
};

TEST_F(DemoLock, ASecondDemoAtOnceSaysSoAndEnds)
{
    // The first demo holds its lock, as the running script does.
    fs::create_directories(scratch_ / "tree" / "build");
    int const held = ::open((scratch_ / "tree" / "build" / "demo.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, ::flock(held, LOCK_EX | LOCK_NB));

    EXPECT_EQ(1, runDemo());
    EXPECT_EQ("", testsupport::ReadFile(out_));
    EXPECT_EQ("scripts/demo: another demo is running in this tree; wait for it to end and run the demo again\n",
              testsupport::ReadFile(err_));
    ::close(held);
}

TEST_F(DemoLock, ADemoAloneGoesOnToItsBuild)
{
    // A lock file left by an earlier demo holds nobody up.
    fs::create_directories(scratch_ / "tree" / "build");
    scratch_.write("tree/build/demo.lock", "");
    EXPECT_EQ(3, runDemo());
    EXPECT_EQ("reached install-deps\n", testsupport::ReadFile(out_));
}

}
