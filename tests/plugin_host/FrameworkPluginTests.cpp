// The framework's own bundles (Crypto, InternetEncodings, Shell), called
// through their entry points the way the launcher's glue calls them.

#include "Support.h"

#include "PluginObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace plugin_host_test;
using namespace std::string_literals;

namespace {

// Loads the framework bundles before every test, so their entry points can be looked up.
class FrameworkPlugins : public ::testing::Test {
protected:
    void SetUp() override { LoadFrameworkPlugins(); }
};

TEST_F(FrameworkPlugins, RegisterAllTheirKeys)
{
    // Every key must resolve to a non-null entry point; a failure names the key that was not
    // found.
    for (char const* key : {"MD5(data As String) As String",
                            "MD5Digest.__init",
                            "MD5Digest.Process(data As String)",
                            "MD5Digest.Clear()",
                            "MD5Digest.Value.Get",
                            "EncodeBase64(data As String, lineWrap As Integer = 76) As String",
                            "Shell.__init",
                            "Shell.__exit",
                            "Shell.Execute(command as String)",
                            "Shell.Execute(command as String, parameters as String)",
                            "Shell.ReadAll() as String",
                            "Shell.Write(s as String)",
                            "Shell.WriteLine(s as String)",
                            "Shell.Close",
                            "Shell.Poll",
                            "Shell.Result.Get",
                            "Shell.Mode.Set",
                            "Shell.Canonical.Get",
                            "Shell.Canonical.Set"})
        EXPECT_NE(fw::RuntimeLookupPluginEntrypoint(fw::String(key)), nullptr) << key;
}

// Writes each byte as two lowercase hex digits, high nibble first; for example 0xFE gives 254 >> 4
// = 15 ('f') and 254 & 15 = 14 ('e').
std::string hex(std::string const& bytes)
{
    static char const digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes)
        out += {digits[b >> 4], digits[b & 15]};
    return out;
}

struct DigestCase {
    std::string data;
    // The expected digest as lowercase hex, compared after hex() converts the raw result.
    char const* md5;
};

class MD5 : public FrameworkPlugins, public ::testing::WithParamInterface<DigestCase> {};

TEST_P(MD5, GivesTheSixteenRawDigestBytes)
{
    auto* md5 = Entry<HostString*(HostString*)>("MD5(data As String) As String");
    // kEncodingBytes marks the data as raw bytes, and the "s" literal keeps the embedded NUL, so
    // "a\0b" is three bytes long.
    fw::String data(GetParam().data, kEncodingBytes);
    fw::String digest = fw::String::Adopt(md5(data.get()));
    ASSERT_FALSE(digest.isNil());
    // The result holds 16 raw digest bytes in byte encoding, not hex text.
    EXPECT_EQ(digest.length(), 16);
    EXPECT_EQ(digest.encoding(), kEncodingBytes);
    EXPECT_EQ(hex(digest.str()), GetParam().md5);
}

INSTANTIATE_TEST_SUITE_P(KnownAnswers, MD5,
    ::testing::Values(DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
                      DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                      DigestCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                      DigestCase{"a\0b"s, "70350f6027bce3713f6b76473084309b"}));

TEST_F(FrameworkPlugins, MD5DigestProcessesPiecesAndClears)
{
    // The plug-in object is made by class name; the assert stops the test if it is null.
    auto digest = fw::NewPluginObject("MD5Digest");
    ASSERT_TRUE(digest);
    HostObject o = AsHost(digest.get());
    auto* process = Entry<void(HostObject, HostString*)>("MD5Digest.Process(data As String)");
    auto* value = Entry<HostString*(HostObject)>("MD5Digest.Value.Get");
    // Each read adopts the returned string, so every call releases its own result.
    auto valueHex = [&] { return hex(fw::String::Adopt(value(o)).str()); };

    // A fresh digest reads as the digest of empty input, and feeding "a" then "bc" must equal one
    // pass over "abc".
    EXPECT_EQ(valueHex(), "d41d8cd98f00b204e9800998ecf8427e");
    process(o, fw::String("a").get());
    process(o, fw::String("bc").get());
    EXPECT_EQ(valueHex(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(valueHex(), "900150983cd24fb0d6963f7d28e17f72") << "reading the value does not end the digest";
    Entry<void(HostObject)>("MD5Digest.Clear()")(o);
    EXPECT_EQ(valueHex(), "d41d8cd98f00b204e9800998ecf8427e");
}

// Concatenates s the given number of times; zero or a negative count gives an empty string.
std::string repeated(std::string const& s, int times)
{
    std::string out;
    while (times-- > 0)
        out += s;
    return out;
}

struct Base64Case {
    std::string data;
    // Characters per output line before a CRLF is inserted.
    int32_t lineWrap;
    std::string encoded;
};

class EncodeBase64 : public FrameworkPlugins, public ::testing::WithParamInterface<Base64Case> {};

TEST_P(EncodeBase64, GivesKnownAnswers)
{
    auto* encode = Entry<HostString*(HostString*, int32_t)>(
        "EncodeBase64(data As String, lineWrap As Integer = 76) As String");
    fw::String data(GetParam().data, kEncodingBytes);
    fw::String encoded = fw::String::Adopt(encode(data.get(), GetParam().lineWrap));
    EXPECT_EQ(encoded.str(), GetParam().encoded);
}

// 57 bytes make 19 groups of 3, which encode to 76 characters; 58 bytes put "YQ==" on a second
// line, and 114 bytes fill two lines with no trailing CRLF. lineWrap 4 breaks after every 4
// characters, and 0 or -1 disable wrapping.
INSTANTIATE_TEST_SUITE_P(KnownAnswers, EncodeBase64,
    ::testing::Values(Base64Case{"", 76, ""},
                      Base64Case{"f", 76, "Zg=="},
                      Base64Case{"fo", 76, "Zm8="},
                      Base64Case{"foobar", 76, "Zm9vYmFy"},
                      Base64Case{"\xFF\x00\xFE"s, 76, "/wD+"},
                      // 57 bytes make exactly one 76-character line.
                      Base64Case{std::string(57, 'a'), 76, repeated("YWFh", 19)},
                      Base64Case{std::string(58, 'a'), 76, repeated("YWFh", 19) + "\r\nYQ=="},
                      Base64Case{std::string(114, 'a'), 76, repeated("YWFh", 19) + "\r\n" + repeated("YWFh", 19)},
                      Base64Case{"foobar", 4, "Zm9v\r\nYmFy"},
                      Base64Case{"foobar", 0, "Zm9vYmFy"},
                      Base64Case{"foobar", -1, "Zm9vYmFy"}));

// A Shell object made and driven the way the launcher does.
class ShellTest : public FrameworkPlugins {
protected:
    // The base SetUp must run first so that the Shell class is registered before NewPluginObject.
    // A null shell makes the ASSERT end the test.
    void SetUp() override
    {
        FrameworkPlugins::SetUp();
        shell = fw::NewPluginObject("Shell");
        ASSERT_TRUE(shell);
        // o is a raw host view of shell, valid only while shell holds the object.
        o = AsHost(shell.get());
    }

    void execute(std::string const& command)
    {
        Entry<void(HostObject, HostString*)>("Shell.Execute(command as String)")(o, fw::String(command).get());
    }
    // The output string is adopted, so its reference is released after copying.
    std::string readAll() { return fw::String::Adopt(Entry<HostString*(HostObject)>("Shell.ReadAll() as String")(o)).str(); }
    int32_t result() { return Entry<int32_t(HostObject)>("Shell.Result.Get")(o); }
    void setMode(int32_t mode) { Entry<void(HostObject, int32_t)>("Shell.Mode.Set")(o, mode); }

    fw::Ref<fw::PluginObject> shell;
    HostObject o = nullptr;
};

struct CommandCase {
    char const* title;
    std::string command;
    // The expected exit status: 127 for a missing tool, 128 plus the signal number when the
    // command is killed, and -1 when the command is refused.
    int32_t result;
    // Standard output and standard error together, in the order written (see ErrorAndStatus).
    std::string output;
};

void PrintTo(CommandCase const& c, std::ostream* os) { *os << c.title; }

class ShellExecute : public ShellTest, public ::testing::WithParamInterface<CommandCase> {};

// In the default mode Execute waits for the command, so the status and output can be read as soon
// as it returns.
TEST_P(ShellExecute, WaitsForTheCommandAndKeepsItsOutputAndStatus)
{
    execute(GetParam().command);
    EXPECT_EQ(result(), GetParam().result);
    EXPECT_EQ(readAll(), GetParam().output);
}

// The background sleep has its output redirected, so Execute returns once the shell exits instead
// of waiting 30 seconds.
INSTANTIATE_TEST_SUITE_P(Commands, ShellExecute,
    ::testing::Values(CommandCase{"Output", "echo hello", 0, "hello\n"},
                      CommandCase{"ErrorAndStatus", "echo out; echo err 1>&2; exit 3", 3, "out\nerr\n"},
                      CommandCase{"NotFound", "exec /nonexistent/tool 2>/dev/null", 127, ""},
                      CommandCase{"NoInput", "cat", 0, ""},
                      CommandCase{"KilledBySignal", "kill -9 $$", 128 + 9, ""},
                      // The shell would run only "echo a": refuse it all.
                      CommandCase{"NulInCommand", "echo a\0; echo b"s, -1, ""},
                      CommandCase{"BackgroundChildNotWaitedFor", "sleep 30 >/dev/null 2>&1 & echo started", 0,
                                  "started\n"}));

TEST_F(ShellTest, ExecuteWithParametersJoinsThemWithASpace)
{
    // The command and parameters join into printf '%s-' a b, which prints "a-b-".
    Entry<void(HostObject, HostString*, HostString*)>("Shell.Execute(command as String, parameters as String)")(
        o, fw::String("printf").get(), fw::String("'%s-' a b").get());
    EXPECT_EQ(readAll(), "a-b-");
}

TEST_F(ShellTest, PutsTheExecutablesFolderFirstInPath)
{
    execute("printf %s \"$PATH\"");
    // /proc/self/exe is a Linux symlink to the running test program.
    std::string const exeFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    // rfind at position 0 tests for a prefix: PATH must begin with the folder followed by ':'.
    EXPECT_EQ(readAll().rfind(exeFolder + ":", 0), 0u);
}

TEST_F(ShellTest, ReadAllTakesTheOutputAndANewCommandStartsAfresh)
{
    // ReadAll drains the output, so a second read gives an empty string.
    execute("echo one");
    EXPECT_EQ(readAll(), "one\n");
    EXPECT_EQ(readAll(), "");
    execute("echo two; exit 4");
    execute("echo three");
    // A new Execute drops the earlier command's status and output: exit 4 and "two" are gone.
    EXPECT_EQ(result(), 0);
    EXPECT_EQ(readAll(), "three\n");
}

TEST_F(ShellTest, LargeOutputIsKeptWhole)
{
    // 300000 bytes is more than a default Linux pipe buffer holds, so the output must be read
    // while the command is still writing.
    execute("head -c 300000 /dev/zero | tr '\\0' x");
    EXPECT_EQ(readAll(), std::string(300000, 'x'));
}

TEST_F(ShellTest, ModeIsSetByFunctionAndReadByTheHostFromTheField)
{
    // REALGetPropValueInt returns 1 when the property exists and writes its value through the
    // pointer.
    auto* getInt = HostService<int32_t(HostObject, char const*, int32_t*)>("REALGetPropValueInt");
    int32_t mode = -1;
    ASSERT_EQ(getInt(o, "Mode", &mode), 1);
    EXPECT_EQ(mode, 0);
    setMode(2);
    ASSERT_EQ(getInt(o, "Mode", &mode), 1);
    EXPECT_EQ(mode, 2);
    setMode(7); // not a mode: ignored
    ASSERT_EQ(getInt(o, "Mode", &mode), 1);
    EXPECT_EQ(mode, 2);
    // Result has no setter; writing it must not touch the object.
    EXPECT_EQ(HostService<int32_t(HostObject, char const*, int32_t)>("REALSetPropValueInt")(o, "Result", 5), 0);
}

TEST_F(ShellTest, CanonicalIsKept)
{
    // Canonical starts at 0 and keeps whatever value was last set.
    auto* get = Entry<int32_t(HostObject)>("Shell.Canonical.Get");
    auto* set = Entry<void(HostObject, int32_t)>("Shell.Canonical.Set");
    EXPECT_EQ(get(o), 0);
    set(o, 1);
    EXPECT_EQ(get(o), 1);
    set(o, 0);
    EXPECT_EQ(get(o), 0);
}

TEST_F(ShellTest, WithoutARunningCommandWriteAndPollDoNothing)
{
    Entry<void(HostObject, HostString*)>("Shell.Write(s as String)")(o, fw::String("x").get());
    Entry<void(HostObject, HostString*)>("Shell.WriteLine(s as String)")(o, fw::String("x").get());
    Entry<void(HostObject)>("Shell.Poll")(o);
    Entry<void(HostObject)>("Shell.Close")(o);
    // Without a command the result reads -1 and there is no output.
    EXPECT_EQ(result(), -1);
    EXPECT_EQ(readAll(), "");
}

// Polls until the command ends or the time is up.
template<class Done>
bool pollUntil(HostObject o, Done done)
{
    // Polls at least once per pass, checks done after each poll and sleeps 10 ms between passes.
    // It gives up with false after 10 seconds of steady-clock time.
    auto* poll = Entry<void(HostObject)>("Shell.Poll");
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < until;) {
        poll(o);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(ShellTest, InteractiveModeReturnsAtOnceAndTakesInput)
{
    // Mode 2 makes Execute return while the command still runs (result -1). WriteLine feeds the
    // read, and polling lets the exit status 5 arrive.
    setMode(2);
    execute("read line; echo \"got $line\"; exit 5");
    EXPECT_EQ(result(), -1) << "still running";
    Entry<void(HostObject, HostString*)>("Shell.WriteLine(s as String)")(o, fw::String("hello").get());
    ASSERT_TRUE(pollUntil(o, [&] { return result() != -1; }));
    EXPECT_EQ(result(), 5);
    EXPECT_EQ(readAll(), "got hello\n");
}

TEST_F(ShellTest, CloseEndsARunningCommand)
{
    // In mode 1 Close kills the command: the status is 128 + 9, and the time check shows Close did
    // not wait for the 30-second sleep.
    setMode(1);
    auto const started = std::chrono::steady_clock::now();
    execute("sleep 30");
    Entry<void(HostObject)>("Shell.Close")(o);
    EXPECT_EQ(result(), 128 + 9);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(ShellTest, WritingToACommandThatStoppedReadingIsHarmless)
{
    setMode(2);
    // The command closes its standard input and sleeps, so the 100000 bytes go to a pipe with no
    // reader; that must not end the test program with SIGPIPE.
    execute("exec 0<&-; sleep 1");
    std::string const chunk(100000, 'x');
    Entry<void(HostObject, HostString*)>("Shell.Write(s as String)")(o, fw::String(chunk).get());
    Entry<void(HostObject)>("Shell.Close")(o);
    SUCCEED() << "no SIGPIPE ended the program";
}

TEST_F(ShellTest, DestroyingTheShellEndsItsCommand)
{
    setMode(1);
    execute("sleep 30");
    auto const started = std::chrono::steady_clock::now();
    // Dropping the fixture's reference destroys the Shell, which must end the 30-second sleep long
    // before it would finish on its own.
    shell = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}
