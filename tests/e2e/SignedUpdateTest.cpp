// Signed updates against the real launchers: the statement beside the
// archive is fetched and checked before the archive, and the archive must
// match it before anything is installed. Whatever fails says why, installs
// nothing, leaves no download behind, starts the installed game and ends
// with status 1.

#include "Harness.h"
#include "support/FolderTree.h"
#include "support/StatementSigner.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace e2e;
using testsupport::StatementSigner;

namespace {

// The archive as the studio signed it, and ways to sign statements for it.
struct Published {
    // The archive bytes as built, read before any served transform overwrites the file, so
    // signatures always cover the unaltered archive.
    std::string archive;

    // With the defaults it gives version 2 with no expiry, matching the "2" served in version.txt.
    std::string lines(int version = 2, std::string const& expires = "") const
    {
        return testsupport::StatementLines(version, archive, expires);
    }
    // Static, so a case can sign any text with the test key; good() signs the default lines, the
    // statement that should be accepted.
    static std::string sign(std::string const& lines) { return StatementSigner::TestKey().sign(lines); }
    std::string good() const { return sign(lines()); }
};

// Replaces only the first occurrence. When from is absent, find gives npos and replace throws
// std::out_of_range, so callers pass text the statement contains, such as "version 2".
std::string Replaced(std::string text, std::string const& from, std::string const& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// statement maps the published archive to the contents of the .sig file, with nullopt meaning no
// file. served may alter the archive bytes, and serverOptions go to both servers.
struct SignedCase {
    char const* name;
    // The statement beside the archive; none at all (404) when empty.
    std::function<std::optional<std::string>(Published const&)> statement;
    char const* message; // empty when the update goes through
    // Summed over both servers. A 0 here means the statement alone refused the update, before the
    // archive was requested.
    int archiveRequests;
    // The archive as the server sends it, made from the one signed.
    std::function<std::string(std::string const&)> served = {};
    std::vector<std::string> serverOptions = {};
    int statementRequests = 1;
};

// The c_str() pointers in kCases stay valid because these constants are defined, and so
// initialised, before kCases in the same translation unit.
std::string const kInvalid = "The update's signature is not valid.";
std::string const kMismatch = "The downloaded update does not match its signature.";

std::vector<SignedCase> const kCases = {
    {"Good", [](Published const& p) { return p.good(); }, "", 1},
    {"GoodUntilItExpiresPast2038", [](Published const& p) { return p.sign(p.lines(2, "2100-01-01T00:00:00Z")); }, "",
     1},
    {"Missing", [](Published const&) { return std::nullopt; }, "The update is not signed.", 0},
    {"Empty", [](Published const&) { return std::string(); }, "The update is not signed.", 0},
    {"SignedWithAnotherKey", [](Published const& p) { return StatementSigner::NewKey().sign(p.lines()); },
     kInvalid.c_str(), 0},
    {"OneByteOfTheStatementChanged", [](Published const& p) { return Replaced(p.good(), "version 2", "version 3"); },
     kInvalid.c_str(), 0},
    {"OneByteOfTheArchiveChanged", [](Published const& p) { return p.good(); }, kMismatch.c_str(), 1,
     [](std::string a) {
         // Flips the low bit of the middle byte, leaving the size unchanged, so only the digest
         // check can notice it.
         a[a.size() / 2] ^= 0x01;
         return a;
     }},
    {"AnotherVersion", [](Published const& p) { return p.sign(p.lines(3)); },
     "The update's signature is for version 3.", 0},
    {"Expired", [](Published const& p) { return p.sign(p.lines(2, "2020-01-01T00:00:00Z")); },
     "The update's signature has expired.", 0},
    {"ALineMissing", [](Published const& p) { return p.sign(p.lines().substr(0, p.lines().find("sha256"))); },
     kInvalid.c_str(), 0},
    {"ALineTwice", [](Published const& p) { return p.sign("version 2\n" + p.lines()); }, kInvalid.c_str(), 0},
    {"AnUnknownLine", [](Published const& p) { return p.sign(p.lines() + "mirror http://example.com/\n"); },
     kInvalid.c_str(), 0},
    {"CrLfLineEnds", [](Published const& p) {
         // The CRLF text itself is what gets signed, so the signature matches exactly the bytes
         // that are served.
         std::string crlf;
         for (char c : p.lines())
             crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return p.sign(crlf);
     }, kInvalid.c_str(), 0},
    {"FiveKiBOfText", [](Published const& p) { return p.good() + std::string(5 * 1024, '#') + "\n"; },
     kInvalid.c_str(), 0},
    {"ArchiveCutShortWithALengthThatSaysSo", [](Published const& p) { return p.good(); }, kMismatch.c_str(), 1,
     [](std::string const& a) { return a.substr(0, a.size() / 2); }},
    // The connection ends short of the signed size, with no length to say
    // so: a cut download, fetched again.
    {"CutShortWithoutALength", [](Published const& p) { return p.good(); }, "", 2, {},
     {"--no-content-length", "--drop-times", "1", "--drop-after", "2000", "--chunk", "1000"}},
    // The statement's connection drops, or its server is busy: fetched
    // again, as the archive is.
    {"StatementCutShort", [](Published const& p) { return p.good(); }, "", 1, {},
     {"--drop-times", "1", "--drop-after", "100", "--chunk", "50"}, 2},
    {"StatementServerBusy", [](Published const& p) { return p.good(); }, "", 1, {}, {"--busy-statements", "2"}, 3},
};

// Each case runs once per variant through testing::Combine.
class SignedUpdate : public testing::TestWithParam<std::tuple<Variant, SignedCase>> {
protected:
    Variant variant() const { return std::get<0>(GetParam()); }
    bool macOS() const { return variant() == Variant::MacOS; }
    std::string archiveName() const { return macOS() ? "tarnholt_mac.zip" : "tarnholt_win.zip"; }

    Home home_;
    Home contentHome_;
    fs::path content_ = contentHome_.root() / "content";
};

TEST_P(SignedUpdate, InstallsOnlyWhatTheStatementVouchesFor)
{
    SignedCase const& c = std::get<1>(GetParam());
    // Installed: version 1; the other target's admin flag set by an earlier run.
    home_.writeSettings(1, !macOS());
    home_.installGame(macOS(), macOS() ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe");
    WriteFile(home_.root() / "policy", "com.example.TarnholtVexmor.update allow\n");
    // Taken before anything is served; the failure path compares it again to show the game folder
    // was left as it was.
    testsupport::Tree const before = testsupport::Snapshot(home_.gameFolder());

    WriteFile(content_ / "version.txt", "2");
    fs::path const archive = content_ / archiveName();
    MakeZip(archive, NewGame(variant(), home_.started()));
    // Read before c.served may rewrite the file, so a changed archive is checked against a
    // statement over the original.
    Published const published{ReadFile(archive)};
    if (c.served)
        WriteFile(archive, c.served(published.archive));
    std::vector<std::string> options = c.serverOptions;
    // With no statement, no .sig file is written and the servers get --unsigned. An empty string
    // still writes an empty .sig file, which is the Empty case.
    if (auto const statement = c.statement(published))
        WriteFile(content_ / (archiveName() + ".sig"), *statement);
    else
        options.push_back("--unsigned");
    // Both servers share one content folder and one set of options, and the request counts add up
    // both logs.
    ContentServer primary(kPrimaryPort, content_, options);
    ContentServer secondary(kSecondaryPort, content_, options);

    RunResult const r =
        RunLauncher(variant(), home_, {{"AUTHORIZATION_POLICY", (home_.root() / "policy").string()}});

    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(c.statementRequests, Requests(primary.log() + secondary.log(), archiveName() + ".sig"));
    EXPECT_EQ(c.archiveRequests, Requests(primary.log() + secondary.log(), archiveName()));
    // Asserted because every case starts some game, and the checks below read this file.
    ASSERT_TRUE(WaitForFile(home_.started())) << r.err;
    std::string const settings = ReadFile(home_.settingsFile());
    if (std::string(c.message).empty()) {
        EXPECT_EQ(0, r.exitStatus) << r.err;
        // The first two settings bytes are the recorded version, high byte first: "\x00\x02" is 2.
        EXPECT_EQ(std::string("\x00\x02", 2), settings.substr(0, 2));
        EXPECT_EQ(0u, ReadFile(home_.started()).find("new ")) << ReadFile(home_.started());
        return;
    }
    EXPECT_EQ(1, r.exitStatus) << r.err;
    // Searched for as a line anywhere in standard error, so other lines may come before it.
    EXPECT_NE(std::string::npos, r.err.find(std::string(c.message) + "\n")) << r.err;
    EXPECT_EQ(std::string("\x00\x01", 2), settings.substr(0, 2)) << "a version was recorded";
    EXPECT_TRUE(before == testsupport::Snapshot(home_.gameFolder())) << "the game folder changed";
    // The download sits in the game folder as updatedata.zip, and after a refusal it must be gone.
    EXPECT_FALSE(fs::exists(home_.gameFolder() / "updatedata.zip")) << "the download is left";
    EXPECT_EQ(0u, ReadFile(home_.started()).find("installed ")) << ReadFile(home_.started());
}

INSTANTIATE_TEST_SUITE_P(Statements, SignedUpdate,
                         testing::Combine(testing::Values(Variant::MacOS, Variant::Other), testing::ValuesIn(kCases)),
                         [](auto const& info) {
                             // Test names join the variant's name and the case name with an
                             // underscore.
                             return std::string(VariantName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

}
