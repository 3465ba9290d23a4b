// Reading the rules file: format, which line applies, and where it is found.
#include "Support.h"

#include <cstdlib>

namespace {

constexpr AuthorizationFlags kExtend = kAuthorizationFlagExtendRights;

// Evaluates `right` on a new reference. Interaction is never allowed here, so
// "authenticate" shows as errAuthorizationInteractionNotAllowed.
OSStatus evaluate(const char* right) {
    Rights r{right};
    return AuthorizationCreate(r.get(), nullptr, kExtend, nullptr);
}

struct FileCase {
    const char* name;
    const char* rules;
    const char* right;
    OSStatus status;
};

std::ostream& operator<<(std::ostream& os, const FileCase& c) { return os << c.name; }

class RulesFile : public PolicyTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(RulesFile, DecidesTheRight) {
    writePolicy(GetParam().rules);
    EXPECT_EQ(evaluate(GetParam().right), GetParam().status);
}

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
        FileCase{"empty file", "", "right.a", errAuthorizationInteractionNotAllowed}));

TEST_F(PolicyTest, MissingFileMeansAuthenticate) {
    // SetUp names a file in a fresh folder that nothing has written.
    EXPECT_EQ(evaluate("right.a"), errAuthorizationInteractionNotAllowed);
}

TEST_F(PolicyTest, FileIsReadAgainForEachEvaluation) {
    writePolicy("right.a allow\n");
    EXPECT_EQ(evaluate("right.a"), errAuthorizationSuccess);
    writePolicy("right.a deny\n");
    EXPECT_EQ(evaluate("right.a"), errAuthorizationDenied);
}

TEST_F(PolicyTest, EnvironmentNamesTheFile) {
    writePolicy("right.a deny\n");
    std::string other = dir() + "/other.rules";
    testsupport::WriteFile(other, "right.a allow\n");
    ::setenv("AUTHORIZATION_POLICY", other.c_str(), 1);
    EXPECT_EQ(evaluate("right.a"), errAuthorizationSuccess);
    ::setenv("AUTHORIZATION_POLICY", policyPath().c_str(), 1);
    EXPECT_EQ(evaluate("right.a"), errAuthorizationDenied);
}

}  // namespace
