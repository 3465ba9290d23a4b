// A cut download goes on from where it stopped, within a run and across
// runs, and what is installed is the archive whole: against the content
// server's faults (a body cut at chosen bytes, a range answered wrongly, a
// validator that changes) and against nginx, the reference a studio serves
// with. Faults on the launcher's side (killed at a byte, its connection
// reset at a byte) are placed by a preloaded library (DownloadFault.c).

#include "Harness.h"
#include "NginxServer.h"
#include "support/StatementSigner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace e2e;

namespace {

// One answer of a server's log (content_server.py's form).
struct Answer {
    std::string file;
    std::string range; // the request's Range header, if any
    int status = 0;
    uint64_t sent = 0;
};

std::vector<Answer> Answers(std::string const& log, std::string const& file)
{
    std::vector<Answer> answers;
    std::istringstream in(log);
    bool mine = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("GET ")) {
            std::string const path = line.substr(4, line.find(' ', 4) - 4);
            mine = path == "/tarnvex/" + file;
            if (mine)
                answers.push_back({file, "", 0, 0});
        } else if (mine && line.starts_with("  Range: ")) {
            answers.back().range = line.substr(9);
        } else if (mine && line.starts_with("  -> ")) {
            std::istringstream(line.substr(5)) >> answers.back().status >> answers.back().sent;
        }
    }
    return answers;
}

std::string Range(uint64_t from) { return "bytes=" + std::to_string(from) + "-"; }

enum class Server { Python, Nginx };
char const* ServerName(Server s) { return s == Server::Python ? "ContentServer" : "Nginx"; }

// Version 1 installed, 2 on the server, the update right granted. The
// archive is about 900 kB of data that does not compress.
class ResumeFixture {
protected:
    void prepare(Variant v, size_t dataSize = 900000)
    {
        variant_ = v;
        bool const macOS = v == Variant::MacOS;
        home_.writeSettings(1, !macOS);
        home_.installGame(macOS, macOS ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe");
        WriteFile(home_.root() / "policy", "com.example.TarnholtVexmor.update allow\n");
        WriteFile(content_ / "version.txt", "2");
        publish(dataSize);
    }

    // (Re)places the archive on the server, with its signed statement: a new
    // game with `dataSize` bytes of data.
    void publish(size_t dataSize)
    {
        MakeZip(content_ / archiveName(), NewGame(variant_, home_.started(), dataSize));
        archive_ = ReadFile(content_ / archiveName());
        WriteFile(content_ / (archiveName() + ".sig"),
                  testsupport::StatementSigner::TestKey().sign(testsupport::StatementLines(2, archive_)));
    }

    std::string archiveName() const { return variant_ == Variant::MacOS ? "tarnholt_mac.zip" : "tarnholt_win.zip"; }
    uint64_t size() const { return archive_.size(); }

    // Both content servers, or only the primary when `alone`: a run that
    // chooses the other then turns to it, so every run asks the same URL.
    void serve(Server s, std::vector<std::string> const& options = {}, bool alone = false)
    {
        if (s == Server::Nginx) {
            nginx_ = std::make_unique<NginxServer>(content_, alone ? std::vector<int>{kPrimaryPort}
                                                                   : std::vector<int>{kPrimaryPort, kSecondaryPort});
            return;
        }
        primary_ = std::make_unique<ContentServer>(kPrimaryPort, content_, options);
        if (!alone)
            secondary_ = std::make_unique<ContentServer>(kSecondaryPort, content_, options);
    }

    std::string log() const
    {
        if (nginx_)
            return nginx_->log();
        return primary_->log() + (secondary_ ? secondary_->log() : "");
    }
    std::vector<Answer> archiveAnswers() const { return Answers(log(), archiveName()); }
    // The archive's answers after the first `seen` of each log: the two
    // content servers keep a log each, so the logs side by side are in no
    // order of time, but each of them is.
    struct Seen {
        size_t primary = 0, secondary = 0;
    };
    Seen seen() const
    {
        if (nginx_)
            return {archiveAnswers().size(), 0};
        return {Answers(primary_->log(), archiveName()).size(),
                secondary_ ? Answers(secondary_->log(), archiveName()).size() : 0};
    }
    std::vector<Answer> archiveAnswersSince(Seen const& seen) const
    {
        auto const since = [&](std::string const& log, size_t first) {
            std::vector<Answer> all = Answers(log, archiveName());
            return std::vector<Answer>(all.begin() + static_cast<long>(std::min(first, all.size())), all.end());
        };
        if (nginx_)
            return since(nginx_->log(), seen.primary);
        std::vector<Answer> answers = since(primary_->log(), seen.primary);
        if (secondary_) {
            std::vector<Answer> const more = since(secondary_->log(), seen.secondary);
            answers.insert(answers.end(), more.begin(), more.end());
        }
        return answers;
    }
    // Waits until the server has logged `n` answers in all (nginx logs an
    // answer a moment after its end).
    void waitForAnswers(size_t n) const
    {
        if (nginx_) {
            ASSERT_TRUE(nginx_->waitForAnswers(n));
        }
    }

    std::map<std::string, std::string> env() const
    {
        return {{"AUTHORIZATION_POLICY", (home_.root() / "policy").string()}};
    }
    // The launcher faulted at byte `at` of its download: "kill" or "cut".
    std::map<std::string, std::string> faultedEnv(char const* how, uint64_t at) const
    {
        auto e = env();
        e["LD_PRELOAD"] = TARNHOLT_DOWNLOAD_FAULT_LIBRARY;
        e["TARNHOLT_FAULT"] = how;
        e["TARNHOLT_FAULT_AT"] = std::to_string(at);
        e["TARNHOLT_FAULT_FILE"] = "/updatedata.zip";
        // AddressSanitizer wants to be the first library loaded; this one is.
        if (char const* asan = std::getenv("ASAN_OPTIONS"))
            e["ASAN_OPTIONS"] = std::string(asan) + ":verify_asan_link_order=0";
        return e;
    }

    fs::path downloaded() const { return home_.gameFolder() / "updatedata.zip"; }
    fs::path record() const { return home_.gameFolder() / ".tarnholt-download"; }

    void expectInstalled(RunResult const& r)
    {
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(0, r.exitStatus) << r.err;
        EXPECT_EQ("", r.err);
        EXPECT_EQ(std::string("\x00\x02", 2), ReadFile(home_.settingsFile()).substr(0, 2));
        ASSERT_TRUE(WaitForFile(home_.started()));
        std::string const started = ReadFile(home_.started());
        EXPECT_EQ(0u, started.rfind("new ")) << started;
        EXPECT_TRUE(ReadFile(downloaded()) == archive_) << "the downloaded archive is not the server's";
        EXPECT_FALSE(fs::exists(record())) << "a whole download keeps its record";
    }

    Home home_;
    Home serverHome_;
    fs::path content_ = serverHome_.root() / "content";
    Variant variant_ = Variant::MacOS;
    std::string archive_;
    std::unique_ptr<ContentServer> primary_, secondary_;
    std::unique_ptr<NginxServer> nginx_;
};

// --- Within a run: the body is cut, and the restart asks for the rest.

// What a server's answer to one of the archive's requests must be.
struct Expected {
    int rangeFrom; // -1: no range asked for; otherwise the index of the cut it starts at
    int status;
};

struct WithinCase {
    char const* name;
    std::vector<double> cuts; // where the body is cut, as shares of the archive
    std::vector<std::string> options;
    std::vector<Expected> answers;
    bool servedOnce; // the bytes served in all stay within 1.1x the archive
};

std::vector<WithinCase> const kWithin = {
    {"CutAtAThirdThenAtTwoThirds", {1.0 / 3, 2.0 / 3}, {}, {{-1, 200}, {0, 206}, {1, 206}}, true},
    // The server ignores the range, or the archive is no longer the one
    // the part came from: the whole file again, and the right one.
    {"ServerIgnoresRanges", {0.5}, {"--range-answer", "whole"}, {{-1, 200}, {0, 200}}, false},
    {"ValidatorChangesEveryAnswer", {0.5}, {"--changing-validator"}, {{-1, 200}, {0, 200}}, false},
    // A range the server cannot give: the file starts over, and this run
    // asks for no more ranges.
    {"RangeNotSatisfiable", {0.5}, {"--range-answer", "416"}, {{-1, 200}, {0, 416}, {-1, 200}}, false},
    {"ContentRangeStartsElsewhere", {0.5}, {"--range-answer", "wrong-start"}, {{-1, 200}, {0, 206}, {-1, 200}},
     false},
    {"ContentRangeOfAnotherLength", {0.5}, {"--range-answer", "wrong-total"}, {{-1, 200}, {0, 206}, {-1, 200}},
     false},
    // The rest of other bytes under the same validator: the whole archive
    // does not match its signature, and is fetched whole once more.
    {"RestOfOtherBytes", {0.5}, {"--range-answer", "other-bytes"}, {{-1, 200}, {0, 206}, {-1, 200}}, false},
    // An answer that cannot be gone on from is never asked for its rest.
    {"NoValidator", {0.5}, {"--no-validator"}, {{-1, 200}, {-1, 200}}, false},
    {"NoAcceptRanges", {0.5}, {"--no-accept-ranges"}, {{-1, 200}, {-1, 200}}, false},
};

class WithinARun : public ResumeFixture, public testing::TestWithParam<std::tuple<Variant, WithinCase>> {};

TEST_P(WithinARun, ACutBodyGoesOnFromWhereItStopped)
{
    auto const& [variant, c] = GetParam();
    prepare(variant);
    std::vector<uint64_t> cuts;
    std::vector<std::string> options = c.options;
    for (double share : c.cuts) {
        cuts.push_back(static_cast<uint64_t>(size() * share));
        options.insert(options.end(), {"--cut-at", std::to_string(cuts.back())});
    }
    serve(Server::Python, options);
    expectInstalled(RunLauncher(variant, home_, env()));

    std::vector<Answer> const answers = archiveAnswers();
    ASSERT_EQ(c.answers.size(), answers.size()) << log();
    uint64_t served = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        Expected const& e = c.answers[i];
        EXPECT_EQ(e.rangeFrom < 0 ? "" : Range(cuts[size_t(e.rangeFrom)]), answers[i].range);
        EXPECT_EQ(e.status, answers[i].status);
        served += answers[i].sent;
    }
    if (c.servedOnce) {
        EXPECT_LE(served, size() * 11 / 10) << "served " << served << " bytes of a " << size() << "-byte archive";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WithinARun,
    testing::Combine(testing::Values(Variant::MacOS, Variant::Other), testing::ValuesIn(kWithin)),
    [](auto const& info) {
        return std::string(VariantName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

// The connection reset at half the archive, on the launcher's side: the
// restart asks the server for the rest from what reached the file.
class ResetAtHalf : public ResumeFixture, public testing::TestWithParam<Server> {};

TEST_P(ResetAtHalf, TheRestartAsksForTheRest)
{
    // Large enough that half of it is more than the download keeps in
    // flight between receiving and writing (a few pieces of 128 KiB): once
    // the file reaches the half, there is more to receive, and the reset
    // comes with it.
    prepare(Variant::MacOS, 4 << 20);
    serve(GetParam());
    expectInstalled(RunLauncher(Variant::MacOS, home_, faultedEnv("cut", size() / 2)));
    // The version, the statement and the archive twice.
    waitForAnswers(4);
    std::vector<Answer> const answers = archiveAnswers();
    ASSERT_EQ(2u, answers.size()) << log();
    EXPECT_EQ("", answers[0].range);
    // What reached the file: the half, and whatever was already on its way.
    ASSERT_TRUE(answers[1].range.starts_with("bytes=")) << log();
    uint64_t const from = std::stoull(answers[1].range.substr(6));
    EXPECT_GE(from, size() / 2);
    EXPECT_LT(from, size());
    EXPECT_EQ(206, answers[1].status);
    EXPECT_EQ(size() - from, answers[1].sent);
}

INSTANTIATE_TEST_SUITE_P(Servers, ResetAtHalf, testing::Values(Server::Python, Server::Nginx),
                         [](auto const& info) { return std::string(ServerName(info.param)); });

// --- Across runs: a run killed at half the download, then a new run.

enum class Meanwhile {
    Nothing,          // the new run goes on from the half
    RecordDamaged,    // cut in the middle of a line
    RecordForVersion3,
    RecordForTheOtherServer, // which serves the same archive: the new run asks it
    RecordForAnotherArchive,
    RecordGone,
    PartGone,
    ArchiveChanged,   // a new archive under the same name and version
};

struct AcrossCase {
    char const* name;
    Meanwhile meanwhile;
};

class AcrossRuns : public ResumeFixture, public testing::TestWithParam<std::tuple<Server, AcrossCase>> {};

TEST_P(AcrossRuns, ANewRunGoesOnOnlyFromItsOwnDownload)
{
    auto const& [server, c] = GetParam();
    prepare(Variant::MacOS);
    // Both servers: whichever the runs choose at random, a new run goes on
    // from the server its record names.
    serve(server);
    uint64_t const half = size() / 2;

    RunResult const killed = RunLauncher(Variant::MacOS, home_, faultedEnv("kill", half));
    ASSERT_EQ(-1, killed.exitStatus) << killed.err;
    // What was received stays, with the record written before it.
    ASSERT_EQ(half, fs::file_size(downloaded()));
    std::string const recorded = ReadFile(record());
    ASSERT_NE(std::string::npos, recorded.find("\nversion 2\n")) << recorded;
    // The version, the statement and the archive.
    waitForAnswers(3);
    Seen const before = seen();

    auto const rewrite = [&](std::string const& from, std::string const& to) {
        std::string text = recorded;
        ASSERT_NE(std::string::npos, text.find(from));
        WriteFile(record(), text.replace(text.find(from), from.size(), to));
    };
    switch (c.meanwhile) {
    case Meanwhile::Nothing: break;
    case Meanwhile::RecordDamaged: WriteFile(record(), recorded.substr(0, recorded.size() / 2)); break;
    case Meanwhile::RecordForVersion3: rewrite("\nversion 2\n", "\nversion 3\n"); break;
    case Meanwhile::RecordForTheOtherServer: {
        std::string const primary = ":" + std::to_string(kPrimaryPort) + "/";
        std::string const secondary = ":" + std::to_string(kSecondaryPort) + "/";
        if (recorded.find(primary) != std::string::npos)
            rewrite(primary, secondary);
        else
            rewrite(secondary, primary);
        break;
    }
    case Meanwhile::RecordForAnotherArchive: rewrite(archiveName() + "\n", "tarnholt_old.zip\n"); break;
    case Meanwhile::RecordGone: fs::remove(record()); break;
    case Meanwhile::PartGone: fs::remove(downloaded()); break;
    // Another size, so that nginx's validator (time and size) differs
    // however soon it is made.
    case Meanwhile::ArchiveChanged: publish(700000); break;
    }

    expectInstalled(RunLauncher(Variant::MacOS, home_, env()));
    waitForAnswers(6);
    std::vector<Answer> const answers = archiveAnswersSince(before);
    ASSERT_EQ(1u, answers.size()) << log();
    Answer const& a = answers.back();
    switch (c.meanwhile) {
    case Meanwhile::Nothing:
    case Meanwhile::RecordForTheOtherServer:
        EXPECT_EQ(Range(half), a.range);
        EXPECT_EQ(206, a.status);
        EXPECT_EQ(size() - half, a.sent);
        break;
    case Meanwhile::ArchiveChanged:
        // Asked for the rest of what is no longer there: the whole new one.
        EXPECT_EQ(Range(half), a.range);
        EXPECT_EQ(200, a.status);
        EXPECT_EQ(size(), a.sent);
        break;
    default:
        EXPECT_EQ("", a.range);
        EXPECT_EQ(200, a.status);
        EXPECT_EQ(size(), a.sent);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AcrossRuns,
    testing::Combine(testing::Values(Server::Python, Server::Nginx),
                     testing::Values(AcrossCase{"GoesOnFromTheHalf", Meanwhile::Nothing},
                                     AcrossCase{"RecordDamaged", Meanwhile::RecordDamaged},
                                     AcrossCase{"RecordForAnotherVersion", Meanwhile::RecordForVersion3},
                                     AcrossCase{"RecordForTheOtherServer", Meanwhile::RecordForTheOtherServer},
                                     AcrossCase{"RecordForAnotherArchive", Meanwhile::RecordForAnotherArchive},
                                     AcrossCase{"RecordGone", Meanwhile::RecordGone},
                                     AcrossCase{"PartGone", Meanwhile::PartGone},
                                     AcrossCase{"ArchiveChanged", Meanwhile::ArchiveChanged})),
    [](auto const& info) {
        return std::string(ServerName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

}
