// The signed statement's reader: what passes, and which message each fault
// gives. Every statement here is signed with the test key unless the case
// says otherwise, so a case fails on its form, not on its signature.

#include "signing/UpdateStatement.h"
#include "support/StatementSigner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tarnholt;
using testsupport::StatementSigner;

namespace {

// 2040-06-01T00:00:00Z, past 32-bit time.
constexpr int64_t kNow = 2222121600;
// A value of 64 lowercase hex digits; the ShaUpperCase and ShaShort cases edit its first and last
// digits to break the form.
constexpr char kSha[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Built once and kept, so every case signs with the same key, whose public PEM is handed to
// CheckStatement.
StatementSigner const& Signer()
{
    static StatementSigner const signer = StatementSigner::TestKey();
    return signer;
}

std::string Signed(std::string const& lines) { return Signer().sign(lines); }

// Yields the lines in the order version, size, sha256, then an expires line only when a time is
// given; LinesOutOfOrder relies on this order.
std::string Lines(std::string const& expires = "")
{
    return "version 2\nsize 1073741824\nsha256 " + std::string(kSha) + "\n" +
           (expires.empty() ? "" : "expires " + expires + "\n");
}

// Replaces only the first occurrence, and from must occur in text: a missing one gives npos, and
// std::string::replace then throws std::out_of_range.
std::string Replaced(std::string text, std::string const& from, std::string const& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

struct StatementCase {
    char const* name;
    std::function<std::string()> text;
    std::string message; // empty: the statement passes
    int32_t version = 2; // what the version text gave
    // The reading time in seconds since the epoch; every case here uses kNow.
    int64_t now = kNow;
};

std::string const kInvalid = kSignatureNotValid;

// Expiry is exclusive at now: a time one second later passes, but the same second already counts
// as expired. A version mismatch is reported ahead of expiry, and a negative version passes when
// the caller expects that same version. Cases edited after signing fail as invalid signatures,
// while those edited before signing fail on their form.
std::vector<StatementCase> const kCases = {
    {"Good", [] { return Signed(Lines()); }, ""},
    {"GoodUntilItExpires", [] { return Signed(Lines("2040-06-01T00:00:01Z")); }, ""},
    {"ExpiresFarPast2038", [] { return Signed(Lines("2100-12-31T23:59:59Z")); }, ""},
    {"ExpiredThisSecond", [] { return Signed(Lines("2040-06-01T00:00:00Z")); }, kSignatureExpired},
    {"ExpiredLongAgo", [] { return Signed(Lines("2027-01-12T00:00:00Z")); }, kSignatureExpired},
    {"Empty", [] { return std::string(); }, kUpdateNotSigned},
    {"OtherVersion", [] { return Signed(Replaced(Lines(), "version 2", "version 3")); },
     "The update's signature is for version 3."},
    {"NegativeVersion", [] { return Signed(Replaced(Lines(), "version 2", "version -7")); }, "", -7},
    {"OtherVersionIsSaidBeforeExpiry",
     [] { return Signed(Replaced(Lines("2027-01-12T00:00:00Z"), "version 2", "version 3")); },
     "The update's signature is for version 3."},
    {"AnotherKey", [] { return StatementSigner::NewKey().sign(Lines()); }, kInvalid},
    {"OneByteChangedAfterSigning", [] { return Replaced(Signed(Lines()), "size 1073741824", "size 1073741825"); },
     kInvalid},
    {"SignatureCutShort", [] { return Replaced(Signed(Lines()), "==\n", "\n"); }, kInvalid},
    {"SignatureNotBase64", [] {
         // Ten bytes from the end lies inside the signature line, which the cases here show ends
         // the text with "==\n", so a '*' there is not base64.
         std::string s = Signed(Lines());
         s[s.size() - 10] = '*';
         return s;
     }, kInvalid},
    {"NoSignatureLine", [] { return Lines(); }, kInvalid},
    {"NoFinalLineEnd", [] { return Replaced(Signed(Lines()), "==\n", "=="); }, kInvalid},
    {"ALineAfterTheSignature", [] { return Signed(Lines()) + "note hello\n"; }, kInvalid},
    {"LineMissing", [] { return Signed("version 2\nsize 1073741824\n"); }, kInvalid},
    {"LineTwice", [] { return Signed(Replaced(Lines(), "size 1073741824\n", "size 1073741824\nsize 1073741824\n")); },
     kInvalid},
    {"UnknownLine", [] { return Signed(Lines() + "note hello\n"); }, kInvalid},
    {"LinesOutOfOrder", [] { return Signed(Replaced(Lines(), "version 2\nsize 1073741824\n",
                                                     "size 1073741824\nversion 2\n")); }, kInvalid},
    {"EmptyLine", [] { return Signed(Lines() + "\n"); }, kInvalid},
    {"CrLfLineEnds", [] {
         // The CRLF text is signed as it stands, so its signature holds and only the line ends
         // make it fail.
         std::string crlf;
         for (char c : Lines())
             crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return Signed(crlf);
     }, kInvalid},
    {"FiveKiB", [] { return Signed(Lines() + "expires 2100-01-01T00:00:00Z" + std::string(5 * 1024, ' ') + "\n"); },
     kInvalid},
    {"TwoBlanks", [] { return Signed(Replaced(Lines(), "version 2", "version  2")); }, kInvalid},
    {"VersionNotWhole", [] { return Signed(Replaced(Lines(), "version 2", "version 2.0")); }, kInvalid},
    {"VersionPastInt32", [] { return Signed(Replaced(Lines(), "version 2", "version 2147483648")); }, kInvalid},
    {"SizeNegative", [] { return Signed(Replaced(Lines(), "size 1073741824", "size -1")); }, kInvalid},
    {"SizePast64Bits", [] { return Signed(Replaced(Lines(), "size 1073741824", "size 18446744073709551616")); },
     kInvalid},
    {"ShaUpperCase", [] { return Signed(Replaced(Lines(), "sha256 9f86", "sha256 9F86")); }, kInvalid},
    {"ShaShort", [] { return Signed(Replaced(Lines(), "a08\n", "a0\n")); }, kInvalid},
    {"ExpiresNotUtc", [] { return Signed(Lines("2041-01-12T00:00:00+01:00")); }, kInvalid},
    {"ExpiresWithoutTheT", [] { return Signed(Lines("2041-01-12 00:00:00Z")); }, kInvalid},
    {"ExpiresOnADayThatIsNot", [] { return Signed(Lines("2041-02-29T00:00:00Z")); }, kInvalid},
    {"ExpiresAtHour24", [] { return Signed(Lines("2041-01-12T24:00:00Z")); }, kInvalid},
};

class StatementCheck : public testing::TestWithParam<StatementCase> {};

TEST_P(StatementCheck, PassesOrSaysWhy)
{
    StatementCase const& c = GetParam();
    std::string const text = c.text();
    // CheckStatement returns a variant holding either the parsed UpdateStatement or the message to
    // show; c.version is the version the caller expects, and a different version line yields the
    // "is for version" message.
    auto const checked = CheckStatement(text, Signer().publicKeyPem(), c.version, c.now);
    if (c.message.empty()) {
        // On an unexpected rejection the message and the full text are printed, to show which rule
        // refused it.
        ASSERT_TRUE(std::holds_alternative<UpdateStatement>(checked)) << std::get<std::string>(checked) << "\n" << text;
        EXPECT_EQ(c.version, std::get<UpdateStatement>(checked).version);
    } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(checked)) << text;
        EXPECT_EQ(c.message, std::get<std::string>(checked)) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StatementCheck, testing::ValuesIn(kCases),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(StatementCheck, ReadsEveryField)
{
    auto const checked = CheckStatement(Signed(Lines("2041-01-12T06:30:15Z")), Signer().publicKeyPem(), 2, kNow);
    ASSERT_TRUE(std::holds_alternative<UpdateStatement>(checked));
    UpdateStatement const& s = std::get<UpdateStatement>(checked);
    EXPECT_EQ(2, s.version);
    // 1073741824 is 2^30, read back as an unsigned size.
    EXPECT_EQ(1073741824u, s.size);
    EXPECT_EQ(kSha, s.sha256);
    // 2041-01-12T06:30:15Z.
    EXPECT_EQ(std::optional<int64_t>(2241585015), s.expires);
}

// An empty key and a PEM block that holds no usable key both reject a well-formed, correctly
// signed statement with the same message; std::get would throw if either were accepted.
TEST(StatementCheck, AKeyThatIsNoEd25519KeyAcceptsNothing)
{
    std::string const text = Signed(Lines());
    // None, and one that is not a key.
    for (char const* key : {"", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"})
        EXPECT_EQ(kInvalid, std::get<std::string>(CheckStatement(text, key, 2, kNow)));
}

}
