// What the launcher makes of a content server's answers, byte for byte: the
// answers real servers, proxies, CDNs and captive portals send for the
// version page and the archive, malformed ones included, each with what the
// player must get. The cases differ only in the bytes sent; they are the
// record of what the launcher accepts.

#include "Harness.h"
#include "Terminal.h"
#include "support/StatementSigner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace e2e;
using testsupport::StatementSigner;

namespace {

// In an answer, {zip} is the new game's archive, {zip-size} its size,
// {zip-chunked} the archive in chunked framing (pieces of 64 KiB) and
// {zip-chunked-twice} that framed once more.
std::string const kArchive = "HTTP/1.0 200 OK\r\nContent-Length: {zip-size}\r\n\r\n{zip}";
std::string const kVersion2 = "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n2";

std::string Chunked(std::string const& bytes)
{
    std::string framed;
    for (size_t at = 0; at < bytes.size(); at += 65536) {
        std::string const piece = bytes.substr(at, 65536);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        framed += size + piece + "\r\n";
    }
    return framed + "0\r\n\r\n";
}

std::string Filled(std::string const& answer, std::string const& zip)
{
    std::map<std::string, std::string> const marks{{"{zip}", zip},
                                                   {"{zip-size}", std::to_string(zip.size())},
                                                   {"{zip-chunked}", Chunked(zip)},
                                                   {"{zip-chunked-twice}", Chunked(Chunked(zip))}};
    std::string filled;
    size_t at = 0;
    for (size_t open = answer.find('{'); open != std::string::npos; open = answer.find('{', at)) {
        filled += answer.substr(at, open - at);
        size_t const close = answer.find('}', open);
        auto const mark = close == std::string::npos ? marks.end() : marks.find(answer.substr(open, close - open + 1));
        if (mark == marks.end()) {
            filled += '{';
            at = open + 1;
        } else {
            filled += mark->second;
            at = close + 1;
        }
    }
    return filled + answer.substr(at);
}

enum class Ends {
    Installed, // the new game installed, its version recorded and started
    Current,   // the installed game started, nothing downloaded
    Refused,   // "The server refused the update: " and why, the installed game started, exit 1
    NoAnswer,  // the beep, "Internet connection required!", nothing started
};

// Version 1 installed; the update right granted (the other target's admin
// flag set from an earlier run).
class ServerAnswers : public testing::Test {
protected:
    void prepare(Variant v)
    {
        variant_ = v;
        bool const macOS = v == Variant::MacOS;
        home_.writeSettings(1, !macOS);
        home_.installGame(macOS, macOS ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe");
        WriteFile(home_.root() / "policy", "com.example.TarnholtVexmor.update allow\n");
        fs::path const zip = home_.root() / "new.zip";
        MakeZip(zip, NewGame(v, home_.started()));
        zip_ = ReadFile(zip);
    }

    std::string archiveName() const { return variant_ == Variant::MacOS ? "tarnholt_mac.zip" : "tarnholt_win.zip"; }

    // The answers to the requests of `name`, in turn; the last one repeats.
    void answer(std::string const& name, std::vector<std::string> const& answers)
    {
        for (size_t i = 0; i < answers.size(); ++i)
            WriteFile(answers_ / (name + "." + std::to_string(i + 1)), Filled(answers[i], zip_));
    }

    // Both servers give the same answers: the launcher picks one at random.
    // Beside the archive, its statement signed for signedVersion_ (with the
    // test key), unless the case gave answers of its own.
    void serve()
    {
        fs::create_directories(answers_);
        if (!fs::exists(answers_ / (archiveName() + ".sig.1")))
            answer(archiveName() + ".sig",
                   {"HTTP/1.0 200 OK\r\n\r\n" +
                    StatementSigner::TestKey().sign(testsupport::StatementLines(signedVersion_, zip_))});
        primary_ = std::make_unique<ContentServer>(kPrimaryPort, ContentServer::RawAnswers{answers_});
        secondary_ = std::make_unique<ContentServer>(kSecondaryPort, ContentServer::RawAnswers{answers_});
    }
    std::map<std::string, std::string> env() const
    {
        return {{"AUTHORIZATION_POLICY", (home_.root() / "policy").string()}};
    }
    RunResult run()
    {
        serve();
        return RunLauncher(variant_, home_, env());
    }

    int requests(std::string const& name) const { return Requests(primary_->log() + secondary_->log(), name); }

    void expect(RunResult const& r, Ends ends, std::string const& refusal = "", int16_t recorded = 2)
    {
        EXPECT_FALSE(r.timedOut);
        fs::path const archive = home_.gameFolder() / "updatedata.zip";
        std::string const notRecorded("\x00\x01", 2);
        std::string const settings = ReadFile(home_.settingsFile()).substr(0, 2);
        switch (ends) {
        case Ends::Installed:
            EXPECT_EQ(0, r.exitStatus) << r.err;
            EXPECT_EQ("", r.err);
            EXPECT_EQ(std::string({char(uint16_t(recorded) >> 8), char(recorded & 0xFF)}), settings);
            ASSERT_TRUE(WaitForFile(home_.started()));
            EXPECT_EQ(0u, ReadFile(home_.started()).find("new ")) << ReadFile(home_.started());
            EXPECT_TRUE(zip_ == ReadFile(archive)) << "the archive is not what the server sent";
            break;
        case Ends::Current:
            EXPECT_EQ(0, r.exitStatus) << r.err;
            EXPECT_EQ("", r.err);
            ASSERT_TRUE(WaitForFile(home_.started()));
            EXPECT_EQ(0u, ReadFile(home_.started()).find("installed ")) << ReadFile(home_.started());
            EXPECT_EQ(0, requests(archiveName()));
            break;
        case Ends::Refused:
            EXPECT_EQ(1, r.exitStatus) << r.err;
            EXPECT_EQ("The server refused the update: " + refusal + "\n", r.err);
            EXPECT_EQ(notRecorded, settings);
            EXPECT_FALSE(fs::exists(archive)) << "what the server sent was kept";
            ASSERT_TRUE(WaitForFile(home_.started()));
            EXPECT_EQ(0u, ReadFile(home_.started()).find("installed ")) << ReadFile(home_.started());
            break;
        case Ends::NoAnswer:
            EXPECT_EQ(0, r.exitStatus) << r.err;
            EXPECT_EQ("\aInternet connection required!\n", r.err);
            EXPECT_EQ(0, requests(archiveName()));
            EXPECT_FALSE(fs::exists(home_.started()));
            break;
        }
    }

    Home home_;
    Home serverHome_;
    fs::path answers_ = serverHome_.root() / "answers";
    Variant variant_ = Variant::MacOS;
    std::string zip_;
    int signedVersion_ = 2;
    std::unique_ptr<ContentServer> primary_, secondary_;
};

// --- The archive's answers (the version page says 2).

struct ArchiveCase {
    char const* name;
    std::vector<std::string> archive; // in turn; the last one repeats
    Ends ends;
    std::string refusal;  // after "The server refused the update: "
    int archiveRequests;
    std::vector<std::string> moved = {}; // the answers at /tarnvex/moved.zip
    int movedRequests = 0;
};

std::string const kNoBody = "\r\nContent-Length: 0\r\n\r\n";
std::string const kZipBody = "\r\nContent-Length: {zip-size}\r\n\r\n{zip}";
std::string const kHTMLBody = "\r\nContent-Type: text/html\r\nContent-Length: 44\r\n\r\n"
                              "<html><body><h1>Not Found</h1></body></html>";

std::vector<ArchiveCase> const kArchiveCases = {
    {"Plain", {kArchive}, Ends::Installed, "", 1},
    {"WithoutALength", {"HTTP/1.0 200 OK\r\n\r\n{zip}"}, Ends::Installed, "", 1},
    {"HTTP11Chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n{zip-chunked}"}, Ends::Installed, "", 1},
    // Interim answers come before the real one, on the same connection.
    {"ContinueFirst", {"HTTP/1.1 100 Continue\r\n\r\n" + kArchive}, Ends::Installed, "", 1},
    {"TwoInterimAnswers", {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n" + kArchive},
     Ends::Installed, "", 1},

    // Other answers of success are no archive.
    {"NoContent", {"HTTP/1.0 204 No Content\r\n\r\n"}, Ends::Refused, "204 No Content", 1},
    {"CreatedWithAZip", {"HTTP/1.0 201 Created" + kZipBody}, Ends::Refused, "201 Created", 1},

    // Redirects are followed, to http:// only, five in a row at most.
    {"RelativeRedirect", {"HTTP/1.0 302 Found\r\nLocation: moved.zip" + kNoBody}, Ends::Installed, "", 1,
     {kArchive}, 1},
    {"AbsoluteRedirect",
     {"HTTP/1.0 301 Moved Permanently\r\nLocation: http://127.0.0.1:18080/tarnvex/moved.zip" + kHTMLBody},
     Ends::Installed, "", 1, {kArchive}, 1},
    {"RedirectThenRedirect", {"HTTP/1.1 307 Temporary Redirect\r\nLocation: /tarnvex/moved.zip" + kNoBody},
     Ends::Installed, "", 1,
     {"HTTP/1.1 308 Permanent Redirect\r\nLocation: ../tarnvex/./moved.zip" + kNoBody, kArchive}, 2},
    // Six redirects in a row: the archive's, then moved.zip's to itself.
    {"RedirectLoop", {"HTTP/1.0 302 Found\r\nLocation: moved.zip" + kNoBody},
     Ends::Refused, "302 Found (more than 5 redirects in a row)", 1,
     {"HTTP/1.0 302 Found\r\nLocation: moved.zip" + kNoBody}, 5},
    {"RedirectToHTTPS", {"HTTP/1.0 301 Moved Permanently\r\nLocation: https://127.0.0.1/tarnvex/moved.zip" + kZipBody},
     Ends::Refused, "301 Moved Permanently (to a URL that cannot be followed)", 1},
    {"RedirectWithoutLocation", {"HTTP/1.0 302 Found" + kZipBody}, Ends::Refused, "302 Found (without a Location)", 1},
    {"NotModified", {"HTTP/1.0 304 Not Modified\r\n\r\n"}, Ends::Refused, "304 Not Modified", 1},
    {"MultipleChoicesWithAZip", {"HTTP/1.0 300 Multiple Choices" + kZipBody}, Ends::Refused, "300 Multiple Choices", 1},

    // Client errors: asking again gets the same.
    {"NotFoundWithAZip", {"HTTP/1.0 404 Not Found" + kZipBody}, Ends::Refused, "404 Not Found", 1},
    {"NotFoundWithAPage", {"HTTP/1.0 404 Not Found" + kHTMLBody}, Ends::Refused, "404 Not Found", 1},
    {"ForbiddenWithoutBody", {"HTTP/1.0 403 Forbidden" + kNoBody}, Ends::Refused, "403 Forbidden", 1},
    {"NoReasonText", {"HTTP/1.0 410 \r\n\r\n"}, Ends::Refused, "410 Gone", 1},
    {"StatusBelowAnyClass", {"HTTP/1.0 099 Odd" + kZipBody}, Ends::Refused, "099 Odd", 1},
    {"StatusAboveAnyClass", {"HTTP/1.0 999 Odd" + kZipBody}, Ends::Refused, "999 Odd", 1},

    // The server's trouble: asked again, as after a dropped connection.
    {"UnavailableWithoutBody", {"HTTP/1.0 503 Service Unavailable" + kNoBody, kArchive}, Ends::Installed, "", 2},
    {"ServerErrorWithAZip", {"HTTP/1.0 500 Internal Server Error" + kZipBody, kArchive}, Ends::Installed, "", 2},
    {"UnavailableRetryAfter",
     {"HTTP/1.0 503 Service Unavailable\r\nRetry-After: 1" + kNoBody, kArchive}, Ends::Installed, "", 2},
    {"TooManyRequests", {"HTTP/1.1 429 Too Many Requests\r\nRetry-After: 1" + kHTMLBody, kArchive},
     Ends::Installed, "", 2},
    {"RequestTimeout", {"HTTP/1.0 408 Request Timeout\r\n\r\n", kArchive}, Ends::Installed, "", 2},

    // Framing the launcher cannot undo is a failed attempt, never the archive.
    {"ChunkedThenGzip", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n{zip-chunked}", kArchive},
     Ends::Installed, "", 2},
    {"ChunkedTwice", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n{zip-chunked-twice}", kArchive},
     Ends::Installed, "", 2},
    {"GzipInASecondField",
     {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n{zip-chunked}", kArchive},
     Ends::Installed, "", 2},
};

class ArchiveAnswers : public ServerAnswers, public testing::WithParamInterface<std::tuple<Variant, ArchiveCase>> {};

TEST_P(ArchiveAnswers, OnlyTheArchiveIsInstalled)
{
    auto const& [variant, c] = GetParam();
    prepare(variant);
    answer("version.txt", {kVersion2});
    answer(archiveName(), c.archive);
    answer("moved.zip", c.moved);
    RunResult const r = run();
    expect(r, c.ends, c.refusal);
    EXPECT_EQ(c.archiveRequests, requests(archiveName()));
    EXPECT_EQ(c.movedRequests, requests("moved.zip"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveAnswers,
    testing::Combine(testing::Values(Variant::MacOS, Variant::Other), testing::ValuesIn(kArchiveCases)),
    [](auto const& info) {
        return std::string(VariantName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

// --- The version page's answers.

struct VersionCase {
    char const* name;
    std::string answer;
    Ends ends;
    int16_t recorded = 2; // Installed
    // A failed attempt (a framing that cannot be undone, the server's own
    // trouble) is no answer: the other server is asked once.
    int versionRequests = 1;
};

std::string Page(std::string const& body) { return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body; }

std::vector<VersionCase> const kVersionCases = {
    {"Plain", Page("1286"), Ends::Installed, 1286},
    {"LineEnd", Page("1286\n"), Ends::Installed, 1286},
    {"LeadingBlanks", Page("  1286"), Ends::Installed, 1286},
    {"BlanksTabsCRLF", Page("\t 1286 \r\n\r\n"), Ends::Installed, 1286},
    {"Signed", Page("+7"), Ends::Installed, 7},
    {"Negative", Page("-7\n"), Ends::Installed, -7},
    {"Largest", Page("32767"), Ends::Installed, 32767},
    {"Smallest", Page("-32768"), Ends::Installed, -32768},
    {"Current", Page("1\n"), Ends::Current},
    {"CurrentWithLeadingZeros", Page("0001"), Ends::Current},

    {"Empty", Page(""), Ends::NoAnswer},
    {"OnlyALineEnd", Page("\r\n"), Ends::NoAnswer},
    {"Exponent", Page("1e9"), Ends::NoAnswer},
    {"Fraction", Page("12.0"), Ends::NoAnswer},
    {"JustPastTheLargest", Page("32768"), Ends::NoAnswer},
    {"JustPastTheSmallest", Page("-32769"), Ends::NoAnswer},
    {"Huge", Page("99999999999"), Ends::NoAnswer},
    {"AMegabyteOfDigits", Page(std::string(1 << 20, '9')), Ends::NoAnswer},
    {"NotANumber", Page("NaN"), Ends::NoAnswer},
    {"Hexadecimal", Page("0x10"), Ends::NoAnswer},
    {"TwoNumbers", Page("12 13"), Ends::NoAnswer},
    {"SignAlone", Page("-"), Ends::NoAnswer},
    {"Binary", Page(std::string("\x00\x02\xff\x7f", 4)), Ends::NoAnswer},
    {"UTF16", Page(std::string("\xff\xfe" "1\0" "2\0", 6)), Ends::NoAnswer},
    {"CaptivePortal", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                      "<html><head><title>Welcome</title></head><body>Please log in</body></html>",
     Ends::NoAnswer},

    // What the socket reads around the text.
    {"HTTP11Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n12\r\n2\r\n86\r\n0\r\n\r\n",
     Ends::Installed, 1286},
    {"ContinueFirst", "HTTP/1.1 100 Continue\r\n\r\n" + Page("1286"), Ends::Installed, 1286},
    {"ChunkedThenGzip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n" + Chunked("1286"),
     Ends::NoAnswer, 2, 2},
    {"ChunkedTwice", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n" + Chunked(Chunked("1286")),
     Ends::NoAnswer, 2, 2},
    {"NotFound", "HTTP/1.0 404 Not Found\r\n\r\n1286", Ends::NoAnswer},
    {"Unavailable", "HTTP/1.0 503 Service Unavailable\r\nRetry-After: 1\r\n\r\n1286", Ends::NoAnswer, 2, 2},
};

class VersionAnswers : public ServerAnswers, public testing::WithParamInterface<std::tuple<Variant, VersionCase>> {};

TEST_P(VersionAnswers, OnlyAVersionTheSettingsCanHoldIsAVersion)
{
    auto const& [variant, c] = GetParam();
    prepare(variant);
    answer("version.txt", {c.answer});
    answer(archiveName(), {kArchive});
    signedVersion_ = c.recorded;
    RunResult const r = run();
    expect(r, c.ends, "", c.recorded);
    EXPECT_EQ(c.versionRequests, requests("version.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionAnswers,
    testing::Combine(testing::Values(Variant::MacOS, Variant::Other), testing::ValuesIn(kVersionCases)),
    [](auto const& info) {
        return std::string(VariantName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

TEST_F(ServerAnswers, TheVersionPageFollowsARelativeRedirect)
{
    prepare(Variant::MacOS);
    answer("version.txt", {"HTTP/1.0 302 Found\r\nLocation: current/../v2.txt\r\n\r\n"});
    answer("v2.txt", {kVersion2});
    answer(archiveName(), {kArchive});
    expect(run(), Ends::Installed);
    EXPECT_EQ(1, requests("v2.txt"));
}

TEST_F(ServerAnswers, AServerInTroubleIsLeftAloneAsLongAsItAsks)
{
    // Without Retry-After the first attempt after a failure starts at once;
    // the countdown on the terminal shows the server's wait instead.
    prepare(Variant::MacOS);
    answer("version.txt", {kVersion2});
    answer(archiveName(), {"HTTP/1.0 503 Service Unavailable\r\nRetry-After: 2" + kNoBody, kArchive});
    serve();
    LauncherOnTerminal launcher(Variant::MacOS, home_, env(), 80);
    EXPECT_TRUE(launcher.readUntil([](std::string const& shown) {
        return shown.find("Interrupted, trying again in 2 s") != std::string::npos;
    }, std::chrono::seconds(10))) << launcher.shown();
    launcher.close();
}

}
