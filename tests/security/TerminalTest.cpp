// "authenticate" rights asked on the controlling terminal. A pty plays the
// user's terminal: the child calls the library, the test reads the question
// and types the answer.
#include "Children.h"
#include "Support.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr AuthorizationFlags kAskToExtend = kAuthorizationFlagExtendRights | kAuthorizationFlagInteractionAllowed;
constexpr const char* kQuestion = "Allow \"game.install\"? [yes/no] ";

// In the child: asks for the rights and reports the status and which of them
// the reference then holds.
ChildBody askFor(std::vector<const char*> rights, AuthorizationFlags flags = kAskToExtend) {
    return [rights, flags] {
        AuthorizationRef ref = nullptr;
        AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &ref);
        std::vector<AuthorizationItem> items;
        for (const char* r : rights) items.push_back({r, 0, nullptr, 0});
        AuthorizationRights set{static_cast<UInt32>(items.size()), items.data()};
        std::string report = std::to_string(AuthorizationCopyRights(ref, &set, nullptr, flags, nullptr));
        for (const char* r : rights) report += holds(ref, r) ? " held" : " not-held";
        return report;
    };
}

std::string expect(OSStatus status, std::initializer_list<bool> held) {
    std::string out = std::to_string(status);
    for (bool h : held) out += h ? " held" : " not-held";
    return out;
}

struct AnswerCase {
    const char* name;
    const char* keys;
    OSStatus status;
};

std::ostream& operator<<(std::ostream& os, const AnswerCase& c) { return os << c.name; }

class TerminalAnswer : public PolicyTest, public ::testing::WithParamInterface<AnswerCase> {
protected:
    void SetUp() override {
        PolicyTest::SetUp();
        writePolicy("game.install authenticate\n");
    }
};

TEST_P(TerminalAnswer, DecidesTheRight) {
    const AnswerCase& c = GetParam();
    PtyChild child(askFor({"game.install"}));
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitFor(kQuestion)) << "shown: " << child.screen();
    child.type(c.keys);
    EXPECT_EQ(child.result(), expect(c.status, {c.status == errAuthorizationSuccess}));
}

// The terminal is in line mode: \x04 is end of input.
INSTANTIATE_TEST_SUITE_P(Table, TerminalAnswer,
                         ::testing::Values(AnswerCase{"yes", "yes\n", errAuthorizationSuccess},
                                           AnswerCase{"y", "y\n", errAuthorizationSuccess},
                                           AnswerCase{"YES", "YES\n", errAuthorizationSuccess},
                                           AnswerCase{"Y", "Y\n", errAuthorizationSuccess},
                                           AnswerCase{"padded", "  Yes \n", errAuthorizationSuccess},
                                           AnswerCase{"no", "no\n", errAuthorizationCanceled},
                                           AnswerCase{"n", "n\n", errAuthorizationCanceled},
                                           AnswerCase{"empty line", "\n", errAuthorizationCanceled},
                                           AnswerCase{"other word", "yess\n", errAuthorizationCanceled},
                                           AnswerCase{"yes and more", "yes please\n", errAuthorizationCanceled},
                                           AnswerCase{"end of input", "\x04", errAuthorizationCanceled},
                                           // "yes" never confirmed with Return.
                                           AnswerCase{"cut-off yes", "yes\x04\x04", errAuthorizationCanceled}));

class TerminalTest : public PolicyTest {};

// Keys typed before the question do not answer it: "yes" waits in the
// terminal's input before the question is asked, and the answer typed to the
// question decides.
TEST_F(TerminalTest, TypeaheadIsDiscarded) {
    writePolicy("game.install authenticate\n");
    PtyChild child([] {
        pollfd typed{STDIN_FILENO, POLLIN, 0};
        if (::poll(&typed, 1, static_cast<int>(kChildTimeout.count())) != 1) return std::string("nothing typed");
        return askFor({"game.install"})();
    });
    child.type("yes\n");
    ASSERT_TRUE(child.waitFor(kQuestion)) << "shown: " << child.screen();
    child.type("no\n");
    EXPECT_EQ(child.result(), expect(errAuthorizationCanceled, {false}));
}

// Runs the body in a process group of its own, in the background of the
// terminal, and reports what it returned or that the terminal stopped it.
std::string inBackgroundJob(const ChildBody& body) {
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    pid_t job = ::fork();
    if (job == 0) {
        ::setpgid(0, 0);
        ::close(report[0]);
        std::string result = body();
        ::_exit(::write(report[1], result.data(), result.size()) == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::setpgid(job, job);
    ::close(report[1]);
    int status = 0;
    ::waitpid(job, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        ::kill(job, SIGKILL);
        ::waitpid(job, nullptr, 0);
        ::close(report[0]);
        return "stopped by signal " + std::to_string(WSTOPSIG(status));
    }
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    return result;
}

struct BackgroundCase {
    const char* name;
    bool tostop;  // the terminal stops background writers too
};

std::ostream& operator<<(std::ostream& os, const BackgroundCase& c) { return os << c.name; }

class BackgroundJob : public PolicyTest, public ::testing::WithParamInterface<BackgroundCase> {};

// Nobody at the terminal is answering a background job: it is not stopped,
// nothing is shown, and the right is refused as when there is no terminal.
TEST_P(BackgroundJob, IsNotAskedNorStopped) {
    writePolicy("game.install authenticate\n");
    bool tostop = GetParam().tostop;
    PtyChild child([tostop] {
        termios mode{};
        ::tcgetattr(STDIN_FILENO, &mode);
        if (tostop) mode.c_lflag |= TOSTOP;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
        return inBackgroundJob(askFor({"game.install"}));
    });
    EXPECT_EQ(child.result(), expect(errAuthorizationInteractionNotAllowed, {false}));
    child.waitFor("\n");  // collect anything shown
    EXPECT_EQ(child.screen().find("Allow"), std::string::npos) << child.screen();
}

INSTANTIATE_TEST_SUITE_P(Table, BackgroundJob,
                         ::testing::Values(BackgroundCase{"reading", false}, BackgroundCase{"writing", true}));

// A display that is named but cannot be opened does not take the question
// from the terminal.
TEST_F(TerminalTest, AnUnreachableDisplayLeavesTheQuestionToTheTerminal) {
    writePolicy("game.install authenticate\n");
    PtyChild child([] {
        // No X server has a socket this far up.
        ::setenv("DISPLAY", ":65533", 1);
        return askFor({"game.install"})();
    });
    ASSERT_TRUE(child.waitFor(kQuestion)) << "shown: " << child.screen();
    child.type("yes\n");
    EXPECT_EQ(child.result(), expect(errAuthorizationSuccess, {true}));
}

TEST_F(TerminalTest, HangUpCancels) {
    writePolicy("game.install authenticate\n");
    PtyChild child(askFor({"game.install"}));
    ASSERT_TRUE(child.waitFor(kQuestion)) << "shown: " << child.screen();
    child.hangUp();
    EXPECT_EQ(child.result(), expect(errAuthorizationCanceled, {false}));
}

TEST_F(TerminalTest, NothingIsAskedWithoutTheInteractionFlag) {
    writePolicy("game.install authenticate\n");
    PtyChild child(askFor({"game.install"}, kAuthorizationFlagExtendRights));
    EXPECT_EQ(child.result(), expect(errAuthorizationInteractionNotAllowed, {false}));
    child.waitFor("\n");  // collect anything shown
    EXPECT_EQ(child.screen().find("Allow"), std::string::npos) << child.screen();
}

// Rules that decide alone do not ask, even with a terminal.
TEST_F(TerminalTest, OnlyAuthenticateAsks) {
    writePolicy("a allow\nb deny\ngame.install authenticate\n");
    PtyChild child(askFor({"a", "b", "game.install"}, kAskToExtend | kAuthorizationFlagPartialRights));
    ASSERT_TRUE(child.waitFor(kQuestion)) << "shown: " << child.screen();
    child.type("y\n");
    EXPECT_EQ(child.result(), expect(errAuthorizationSuccess, {true, false, true}));
    EXPECT_EQ(child.screen().find("\"a\""), std::string::npos) << child.screen();
    EXPECT_EQ(child.screen().find("\"b\""), std::string::npos) << child.screen();
}

// Each right is its own question; a "no" to the second keeps the first from
// being granted too.
TEST_F(TerminalTest, EachRightIsAskedAndOneNoCancelsAll) {
    writePolicy("");
    PtyChild child(askFor({"game.install", "game.repair"}));
    ASSERT_TRUE(child.waitFor(kQuestion)) << "shown: " << child.screen();
    child.type("yes\n");
    ASSERT_TRUE(child.waitFor("Allow \"game.repair\"? [yes/no] ")) << "shown: " << child.screen();
    child.type("no\n");
    EXPECT_EQ(child.result(), expect(errAuthorizationCanceled, {false, false}));
}

// A right's name cannot put control sequences or a fake question on the
// user's screen.
TEST_F(TerminalTest, RightNameIsShownEscaped) {
    writePolicy("");
    static const char* evil = "x\x1b[2J\"? [yes/no] \nAllow \"y";
    PtyChild child(askFor({evil}));
    ASSERT_TRUE(child.waitFor("Allow \"x\\x1b[2J\\\"? [yes/no] \\x0aAllow \\\"y\"? [yes/no] "))
        << "shown: " << child.screen();
    child.type("no\n");
    EXPECT_EQ(child.result(), expect(errAuthorizationCanceled, {false}));
    EXPECT_EQ(child.screen().find('\x1b'), std::string::npos);
}

// After a "yes" the reference names the user; a held right is not asked
// again; destroying the rights forgets the user too.
TEST_F(TerminalTest, UsernameAfterAuthenticating) {
    writePolicy("");
    PtyChild child([] {
        AuthorizationRef ref = nullptr;
        AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &ref);
        AuthorizationItem item{"game.install", 0, nullptr, 0};
        AuthorizationRights set{1, &item};
        std::string report = std::to_string(AuthorizationCopyRights(ref, &set, nullptr, kAskToExtend, nullptr));
        report += " again=" + std::to_string(AuthorizationCopyRights(ref, &set, nullptr, kAskToExtend, nullptr));

        AuthorizationItemSet* info = nullptr;
        report += " info=" + std::to_string(AuthorizationCopyInfo(ref, nullptr, &info));
        for (UInt32 i = 0; info != nullptr && i < info->count; ++i)
            report += std::string(" ") + info->items[i].name + "=" +
                      std::string(static_cast<const char*>(info->items[i].value), info->items[i].valueLength);
        AuthorizationFreeItemSet(info);

        AuthorizationExternalForm form;
        AuthorizationMakeExternalForm(ref, &form);
        AuthorizationRef other = nullptr;
        AuthorizationCreateFromExternalForm(&form, &other);
        AuthorizationFree(ref, kAuthorizationFlagDestroyRights);
        AuthorizationCopyInfo(other, "username", &info);
        report += " afterDestroy=" + std::to_string(info == nullptr ? -1 : static_cast<int>(info->count));
        AuthorizationFreeItemSet(info);
        return report;
    });
    ASSERT_TRUE(child.waitFor(kQuestion)) << "shown: " << child.screen();
    child.type("yes\n");

    const passwd* pw = ::getpwuid(::getuid());
    std::string user = pw != nullptr ? pw->pw_name : std::to_string(::getuid());
    EXPECT_EQ(child.result(), "0 again=0 info=0 username=" + user + " afterDestroy=0");
    EXPECT_FALSE(child.waitFor(kQuestion)) << "asked twice: " << child.screen();
}

}  // namespace
