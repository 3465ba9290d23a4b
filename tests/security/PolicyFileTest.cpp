// Reading the rules file: format, which line applies, and where it is found.
#include "Support.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr AuthorizationFlags kExtend = kAuthorizationFlagExtendRights;

// Evaluates `right` on a new reference. Interaction is never allowed here, so
// "authenticate" shows as errAuthorizationInteractionNotAllowed.
OSStatus evaluate(const char* right) {
    Rights r{right};
    // A null out pointer makes Create only evaluate the right, so no reference has to be freed
    // afterwards.
    return AuthorizationCreate(r.get(), nullptr, kExtend, nullptr);
}

// One row of the rules table: a label used as the test name, the file contents, the right asked
// for and the status it must give.
struct FileCase {
    const char* name;
    const char* rules;
    const char* right;
    OSStatus status;
};

// Lets gtest show a row by its label instead of its bytes.
std::ostream& operator<<(std::ostream& os, const FileCase& c) { return os << c.name; }

class RulesFile : public PolicyTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(RulesFile, DecidesTheRight) {
    writePolicy(GetParam().rules);
    EXPECT_EQ(evaluate(GetParam().right), GetParam().status);
}

// Missing, commented-out or unlisted rights give InteractionNotAllowed, the authenticate outcome,
// while lines that name the right but cannot be read give Denied.
INSTANTIATE_TEST_SUITE_P(
    Table, RulesFile,
    ::testing::Values(
        FileCase{"plain", "right.a allow\n", "right.a", errAuthorizationSuccess},
        FileCase{"among others", "right.b deny\nright.a allow\nright.c cancel\n", "right.a", errAuthorizationSuccess},
        FileCase{"no final newline", "right.a cancel", "right.a", errAuthorizationCanceled},
        FileCase{"blank and comment lines", "\n   \n# right.a allow\n\t# x\nright.a deny\n", "right.a",
                 errAuthorizationDenied},
        FileCase{"commented out", "#right.a allow\n", "right.a", errAuthorizationInteractionNotAllowed},
        FileCase{"tabs, spaces, CRLF", "  right.a\t  allow \r\n", "right.a", errAuthorizationSuccess},
        FileCase{"explicit authenticate", "right.a authenticate\n", "right.a", errAuthorizationInteractionNotAllowed},
        FileCase{"no line for the right", "right.b allow\n", "right.a", errAuthorizationInteractionNotAllowed},
        FileCase{"a longer name is another right", "right.ab allow\n", "right.a",
                 errAuthorizationInteractionNotAllowed},
        FileCase{"a shorter name is another right", "right.a allow\n", "right.ab",
                 errAuthorizationInteractionNotAllowed},
        FileCase{"first line wins", "right.a allow\nright.a deny\n", "right.a", errAuthorizationSuccess},
        // Lines that cannot be read must not grant.
        FileCase{"unknown rule", "right.a Allow\n", "right.a", errAuthorizationDenied},
        FileCase{"rule missing", "right.a\n", "right.a", errAuthorizationDenied},
        FileCase{"trailing word", "right.a allow please\n", "right.a", errAuthorizationDenied},
        FileCase{"empty file", "", "right.a", errAuthorizationInteractionNotAllowed},
        FileCase{"byte-order mark", "\xEF\xBB\xBFright.a allow\n", "right.a", errAuthorizationSuccess}));

TEST_F(PolicyTest, MissingFileMeansAuthenticate) {
    // SetUp names a file in a fresh folder that nothing has written.
    EXPECT_EQ(evaluate("right.a"), errAuthorizationInteractionNotAllowed);
}

// Rules that would allow the right, in a file of `size` bytes.
std::string allowingRules(size_t size) {
    // Example: for size 1 << 20 = 1048576, the fixed part "right.a allow\n#" is 15 bytes, 1048560
    // x's are appended, and the final newline makes exactly 1048576.
    std::string rules = "right.a allow\n#";
    rules.append(size - rules.size() - 1, 'x');
    return rules + "\n";
}

TEST_F(PolicyTest, AFileOverOneMebibyteIsNotRead) {
    // A file of exactly one mebibyte is still read; one byte more and it is treated as missing, so
    // the right falls back to authenticate.
    writePolicy(allowingRules(1 << 20));
    EXPECT_EQ(evaluate("right.a"), errAuthorizationSuccess);
    writePolicy(allowingRules((1 << 20) + 1));
    EXPECT_EQ(evaluate("right.a"), errAuthorizationInteractionNotAllowed);
}

// A FIFO could hold the evaluation until someone writes to it, and say
// anything then.
TEST_F(PolicyTest, OnlyARegularFileIsRead) {
    // The rules path becomes a FIFO before anything writes to it.
    ASSERT_EQ(::mkfifo(policyPath().c_str(), 0600), 0);
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child blocks in open until a reader opens the FIFO, then writes rules that would allow
    // the right.
    if (writer == 0) {
        int fifo = ::open(policyPath().c_str(), O_WRONLY);
        const char rules[] = "right.a allow\n";
        ::_exit(fifo >= 0 && ::write(fifo, rules, sizeof rules - 1) > 0 ? 0 : 1);
    }
    // InteractionNotAllowed shows the FIFO was not read as rules; the writer is then killed and
    // reaped so it does not outlive the test.
    EXPECT_EQ(evaluate("right.a"), errAuthorizationInteractionNotAllowed);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
}

TEST_F(PolicyTest, FileIsReadAgainForEachEvaluation) {
    writePolicy("right.a allow\n");
    EXPECT_EQ(evaluate("right.a"), errAuthorizationSuccess);
    // The rules change between two evaluations, so the second result shows whether the file is
    // read again or an earlier reading is reused.
    writePolicy("right.a deny\n");
    EXPECT_EQ(evaluate("right.a"), errAuthorizationDenied);
}

TEST_F(PolicyTest, EnvironmentNamesTheFile) {
    writePolicy("right.a deny\n");
    std::string other = dir() + "/other.rules";
    testsupport::WriteFile(other, "right.a allow\n");
    ::setenv("AUTHORIZATION_POLICY", other.c_str(), 1);
    // The variable picks the file: pointed at other.rules the right is allowed, pointed back it is
    // denied.
    EXPECT_EQ(evaluate("right.a"), errAuthorizationSuccess);
    ::setenv("AUTHORIZATION_POLICY", policyPath().c_str(), 1);
    EXPECT_EQ(evaluate("right.a"), errAuthorizationDenied);
}

}  // namespace
