// Running a tool on the object's reference and talking to it through the
// pipe the system hands back.

#include "VostrelFixture.h"

#include "StringArray.h"

#include <cerrno>
#include <csignal>
#include <functional>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnholt;
using namespace vostreltest;

namespace {


fw::Ref<fw::StringArray> Arguments(std::initializer_list<fw::String> items)
{
    // Nil strings go in as they are; Execute passes them on as empty arguments.
    auto array = fw::New<fw::StringArray>();
    for (auto const& s : items)
        array->Append(s);
    return array;
}

class PrivilegedTool : public VostrelTest {
protected:
    ~PrivilegedTool() override
    {
        // Dropping the object first closes any pipe, so the tools reading it end and can be
        // reaped.
        auth_ = nullptr;
        // Every tool sees the end of its input once its pipe is closed; reap
        // them so Wait in a later test meets only its own.
        while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
    }

    // /bin/cat on a new pipe.
    void startCat()
    {
        // true asks for a pipe to the tool.
        auth_->Execute("/bin/cat", nullptr, true);
        ASSERT_EQ(0, auth_->LastError());
        ASSERT_NE(0, auth_->StreamHandle());
    }

    // Reads until `want` bytes or the end of the stream.
    std::string readAll(int32_t want)
    {
        fw::String s = auth_->ReadStream(want);
        return s.str();
    }

    // Declared before auth_, so the policy is in force when auth_ is made; members are built in
    // declaration order.
    Policy policy_{"system.privilege.admin allow\n"};
    AuthRef auth_ = NewAuthorized();
};

struct NoPipeCase {
    char const* name;
    // Turns each result into text so that all the methods compare alike.
    std::function<std::string(AuthorizationDWK&)> call; // its result as text
    std::string neutral;
};

class WithoutAPipe : public PrivilegedTool, public testing::WithParamInterface<NoPipeCase> {};

TEST_P(WithoutAPipe, EveryPipeMethodGivesItsNeutralResultAndMinusOne)
{
    // 42 marks the status, so the -1 below shows each method wrote it.
    auth_->setLastError(42);
    EXPECT_EQ(GetParam().neutral, GetParam().call(*auth_));
    EXPECT_EQ(-1, auth_->LastError());
    EXPECT_EQ(0, auth_->StreamHandle());
}

INSTANTIATE_TEST_SUITE_P(Methods, WithoutAPipe, testing::Values(
    NoPipeCase{"WriteStream", [](auto& a) { return std::to_string(a.WriteStream("data")); }, "0"},
    NoPipeCase{"ReadStream", [](auto& a) { return a.ReadStream(4).isNil() ? "nil" : "text"; }, "nil"},
    NoPipeCase{"EOFStream", [](auto& a) { return a.EOFStream() ? "true" : "false"; }, "false"},
    NoPipeCase{"Wait", [](auto& a) { return std::to_string(a.Wait()); }, "0"},
    NoPipeCase{"FlushStream", [](auto& a) { a.FlushStream(); return std::string(); }, ""},
    NoPipeCase{"MakeStreamAsyncron", [](auto& a) { a.MakeStreamAsyncron(); return std::string(); }, ""},
    NoPipeCase{"CloseStream", [](auto& a) { a.CloseStream(); return std::string(); }, ""}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(PrivilegedTool, WhatIsWrittenToCatComesBack)
{
    startCat();
    // WriteStream returns the number of bytes written.
    EXPECT_EQ(5, auth_->WriteStream("hello"));
    EXPECT_EQ(0, auth_->LastError());
    auth_->FlushStream();
    EXPECT_EQ(0, auth_->LastError());
    fw::String back = auth_->ReadStream(5);
    EXPECT_EQ(0, auth_->LastError());
    EXPECT_EQ("hello", back.str());
    EXPECT_EQ(kEncodingBytes, back.encoding());
    EXPECT_FALSE(auth_->EOFStream());
    EXPECT_EQ(0, auth_->LastError());

    // Bytes as the string holds them, NUL included.
    std::string const binary("a\0\xff", 3);
    EXPECT_EQ(3, auth_->WriteStream(fw::String(binary, kEncodingBytes)));
    auth_->FlushStream();
    EXPECT_EQ(binary, readAll(3));
}

// A nil write returns 0, and a zero-byte read gives nil, both with status 0.
TEST_F(PrivilegedTool, EmptyWritesAndReadsDoNothingButSucceed)
{
    startCat();
    auth_->setLastError(42);
    EXPECT_EQ(0, auth_->WriteStream(fw::String()));
    EXPECT_EQ(0, auth_->LastError());
    auth_->setLastError(42);
    EXPECT_TRUE(auth_->ReadStream(0).isNil());
    EXPECT_EQ(0, auth_->LastError());
    // A negative count reads nothing and is reported as not done.
    EXPECT_TRUE(auth_->ReadStream(-1).isNil());
    EXPECT_EQ(-1, auth_->LastError());
}

TEST_F(PrivilegedTool, AnAsynchronousStreamReadsWhatIsWaiting)
{
    startCat();
    auth_->MakeStreamAsyncron();
    EXPECT_EQ(0, auth_->LastError());
    // An asynchronous read with nothing waiting returns nil and status 0 instead of blocking.
    EXPECT_TRUE(auth_->ReadStream(10).isNil());
    EXPECT_EQ(0, auth_->LastError());

    auth_->WriteStream("ping");
    auth_->FlushStream();
    std::string got;
    // Tries for up to 500 × 10 ms, about 5 seconds, until all 4 bytes have come back.
    for (int i = 0; i < 500 && got.size() < 4; ++i) {
        got += auth_->ReadStream(10).str();
        if (got.size() < 4)
            usleep(10000);
    }
    EXPECT_EQ("ping", got);
}

TEST_F(PrivilegedTool, CloseStreamTwice)
{
    startCat();
    auth_->CloseStream();
    EXPECT_EQ(0, auth_->LastError());
    EXPECT_EQ(0, auth_->StreamHandle());
    // The pipe is already gone, so the second close reports -1.
    auth_->CloseStream();
    EXPECT_EQ(-1, auth_->LastError());
}

TEST_F(PrivilegedTool, CloseClosesThePipeButKeepsLastError)
{
    startCat();
    auth_->setLastError(42);
    // Close shuts the pipe and frees the handle, but leaves the status.
    auth_->Close();
    EXPECT_EQ(0, auth_->StreamHandle());
    EXPECT_EQ(0, auth_->Handle());
    EXPECT_EQ(42, auth_->LastError());
}

// sh -c SCRIPT NAME ARGS...: the script prints its name and arguments.
TEST_F(PrivilegedTool, ANilArgumentIsPassedAsAnEmptyOne)
{
    // sh takes "first" as $0, then "" and "third" as $1 and $2, so $# is 2 and the output is
    // first|2||third|.
    auto args = Arguments({"-c", "printf '%s|' \"$0\" \"$#\" \"$@\"", "first", fw::String(), "third"});
    auth_->Execute("/bin/sh", args.get(), true);
    ASSERT_EQ(0, auth_->LastError());
    EXPECT_EQ("first|2||third|", readAll(100));
    // The tool has ended and all its output has been read, so the stream is at its end with status
    // 0.
    EXPECT_TRUE(auth_->EOFStream());
    EXPECT_EQ(0, auth_->LastError());
}

TEST_F(PrivilegedTool, WaitReturnsTheToolAndItsUndecodedStatus)
{
    auth_->Execute("/bin/sh", Arguments({"-c", "exit 1"}).get(), true);
    ASSERT_EQ(0, auth_->LastError());
    int32_t const pid = auth_->Wait();
    EXPECT_GT(pid, 0);
    // LastError holds the raw wait status: exit code 1 shifted left by 8, which is 256.
    EXPECT_EQ(1 << 8, auth_->LastError());
    // No child is left.
    EXPECT_EQ(-1, auth_->Wait());
    EXPECT_EQ(0, auth_->LastError());
}

TEST_F(PrivilegedTool, ANilToolPathRunsNothingAndLeavesThePipe)
{
    startCat();
    int32_t const pipe = auth_->StreamHandle();
    // A nil path stops with -1 and leaves the pipe alone.
    auth_->Execute(fw::String(), nullptr, true);
    EXPECT_EQ(-1, auth_->LastError());
    EXPECT_EQ(pipe, auth_->StreamHandle());
}

TEST_F(PrivilegedTool, ARefusedRunWithAPipeHasClosedTheOldOne)
{
    startCat();
    auth_->Execute("/nonexistent/tool", nullptr, true);
    EXPECT_EQ(-60031, auth_->LastError());
    EXPECT_EQ(0, auth_->StreamHandle());
}

TEST_F(PrivilegedTool, ARunWithoutAPipeLeavesAnOpenOneInUse)
{
    startCat();
    int32_t const pipe = auth_->StreamHandle();
    // Without the pipe flag the run keeps the open pipe, and cat still answers on it.
    auth_->Execute("/bin/true", Arguments({}).get());
    EXPECT_EQ(0, auth_->LastError());
    EXPECT_EQ(pipe, auth_->StreamHandle());
    auth_->WriteStream("still");
    auth_->FlushStream();
    EXPECT_EQ("still", readAll(5));
}

TEST_F(PrivilegedTool, TheSystemDecidesOverTheRun)
{
    AuthRef none = AuthorizationDWK::New();
    // With no handle the system still answers, with kInvalidRef, and no pipe is made.
    none->Execute("/bin/true", nullptr, true);
    EXPECT_EQ(kInvalidRef, none->LastError());
    EXPECT_EQ(0, none->StreamHandle());

    Policy refuse("system.privilege.admin deny\n");
    AuthRef refused = NewAuthorized();
    refused->Execute("/bin/true", nullptr);
    EXPECT_EQ(kDenied, refused->LastError());
}

// A host that leaves SIGPIPE at its default, in a child of the test so that
// a fault ends only the child: writes to a tool that has ended give 0 and
// leave the host running, with its signal disposition, mask and pending
// signals as they were.
TEST_F(PrivilegedTool, WritingToAToolThatHasEndedKeepsTheHostAlive)
{
    int report[2];
    ASSERT_EQ(0, pipe(report));
    pid_t const host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        close(report[0]);
        // The default action for SIGPIPE would end the process on a write to a closed pipe.
        std::signal(SIGPIPE, SIG_DFL);
        std::string out;
        auth_->Execute("/bin/true", nullptr, true);
        out += "run " + std::to_string(auth_->LastError());
        // Wait reaps /bin/true, so the writes below reach a pipe with no reader.
        out += " wait " + std::to_string(auth_->Wait() > 0);
        out += " small " + std::to_string(auth_->WriteStream("hello"));
        out += " large " + std::to_string(auth_->WriteStream(fw::String(std::string(200000, 'x'))));
        // The status left by the large write.
        out += " " + std::to_string(auth_->LastError());
        auth_->FlushStream();
        auth_->CloseStream();
        struct sigaction now {};
        sigaction(SIGPIPE, nullptr, &now);
        sigset_t mask, pending;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        sigpending(&pending);
        out += now.sa_handler == SIG_DFL ? " default" : " changed";
        out += sigismember(&mask, SIGPIPE) ? " blocked" : "";
        out += sigismember(&pending, SIGPIPE) ? " pending" : "";
        ssize_t const sent = write(report[1], out.data(), out.size());
        // Exits with 1 if the report was not written in full.
        _exit(sent == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    close(report[1]);
    std::string got;
    char buffer[256];
    // Reads until the host exits and its write end closes.
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(host, waitpid(host, &status, 0));
    // A host killed by a signal fails here and names the signal.
    ASSERT_TRUE(WIFEXITED(status)) << "the host ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // Both writes return 0 with status 0, and SIGPIPE stays at its default, neither blocked nor
    // pending.
    EXPECT_EQ("run 0 wait 1 small 0 large 0 0 default", got);
}

}
