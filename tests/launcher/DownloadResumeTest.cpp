/*
 * Drives DownloadResume, which decides whether a download into the archive file can go on with a
 * range request. takeOverEarlierRun judges the record and partial file a previous run left,
 * answered records a new body's validator from its headers, and next reports where to go on from,
 * taken from the file's current size. startOver and complete remove what no longer applies. Every
 * case builds a fresh object over a scratch folder.
 */
#include "DownloadResume.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using tarnholt::DownloadRecord;
using tarnholt::DownloadResume;

namespace fs = std::filesystem;

namespace {

std::string const kURL = "http://127.0.0.1:18080/tarnvex/tarnholt_mac.zip";
constexpr int32_t kVersion = 7;

class DownloadResumeTest : public testing::Test {
protected:
    // A fresh DownloadResume over the same file, record, URL and version on each call, as a new
    // run would build.
    DownloadResume resume() const { return DownloadResume(file_.string(), record_.string(), kURL, kVersion); }
    // Writes the record if one is given, and a file of kept bytes of 'k' only when kept is above
    // zero, so 0 means no file.
    void leave(std::optional<DownloadRecord> const& record, size_t kept)
    {
        if (record) {
            ASSERT_TRUE(record->write(record_.string()));
        }
        if (kept > 0)
            folder_.write("updatedata.zip", std::string(kept, 'k'));
    }

    testsupport::ScratchFolder folder_;
    fs::path file_ = folder_ / "updatedata.zip";
    fs::path record_ = folder_ / ".tarnholt-download";
};

// --- What an earlier run left.

struct EarlierRun {
    char const* name;
    std::optional<DownloadRecord> record;
    size_t kept; // bytes in the file; 0: no file
    bool goesOn;
};

DownloadRecord const kRecord{kURL, "\"v1\"", 1000, kVersion};

// Only a record matching this URL and version, with a file shorter than its total of 1000, is gone
// on from; a full or longer file, a missing file or record, or another version or port starts
// over.
std::vector<EarlierRun> const kEarlierRuns = {
    {"SameDownload", kRecord, 400, true},
    {"AnotherVersion", DownloadRecord{kURL, "\"v1\"", 1000, kVersion + 1}, 400, false},
    {"AnotherServer", DownloadRecord{"http://127.0.0.1:18081/tarnvex/tarnholt_mac.zip", "\"v1\"", 1000, kVersion},
     400, false},
    {"NoRecord", std::nullopt, 400, false},
    {"NoFile", kRecord, 0, false},
    {"WholeFile", kRecord, 1000, false},
    {"MoreThanTheWhole", kRecord, 1001, false},
};

class EarlierRunTest : public DownloadResumeTest, public testing::WithParamInterface<EarlierRun> {};

TEST_P(EarlierRunTest, IsGoneOnFromOnlyWhenItsRecordNamesThisDownload)
{
    EarlierRun const& c = GetParam();
    leave(c.record, c.kept);
    DownloadResume r = resume();
    r.takeOverEarlierRun();
    auto const next = r.next();
    if (c.goesOn) {
        ASSERT_TRUE(next);
        // The range starts at the file's size, here 400.
        EXPECT_EQ(c.kept, next->from);
        EXPECT_EQ(1000u, next->total);
        EXPECT_EQ("\"v1\"", next->validator);
        EXPECT_TRUE(fs::exists(record_));
    } else {
        EXPECT_FALSE(next);
        // Starting over removes what cannot be gone on from.
        EXPECT_TRUE(fs::is_empty(folder_.path()));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlierRunTest, testing::ValuesIn(kEarlierRuns),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(DownloadResumeTest, ADamagedRecordIsStartedOverFrom)
{
    // The record lacks its version line and its final newline, so it is refused as a whole.
    folder_.write(".tarnholt-download", "url " + kURL + "\nvalidator \"v1\"\ntotal 10");
    folder_.write("updatedata.zip", "part");
    DownloadResume r = resume();
    r.takeOverEarlierRun();
    EXPECT_FALSE(r.next());
    EXPECT_TRUE(fs::is_empty(folder_.path()));
}

// --- What an answer says of its body.

struct Answer {
    char const* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string validator; // empty: the body cannot be gone on from
};

// A validator needs Accept-Ranges listing bytes, with names matched in any case and values
// trimmed, and a decimal Content-Length above zero. A strong ETag wins over Last-Modified in
// either order; a weak W/ tag is passed over for Last-Modified, and alone gives none.
std::vector<Answer> const kAnswers = {
    {"ETag", {{"Accept-Ranges", "bytes"}, {"ETag", "\"5f-3e8\""}, {"Content-Length", "1000"}}, "\"5f-3e8\""},
    {"ETagBeforeLastModified",
     {{"accept-ranges", " bytes "}, {"Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT"}, {"etag", "\"x\""},
      {"Content-Length", "1000"}},
     "\"x\""},
    {"LastModifiedWithoutETag",
     {{"Accept-Ranges", "bytes"}, {"Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT"}, {"Content-Length", "1000"}},
     "Tue, 15 Nov 1994 08:12:31 GMT"},
    {"WeakETagGivesWayToLastModified",
     {{"Accept-Ranges", "bytes"}, {"ETag", "W/\"x\""}, {"Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT"},
      {"Content-Length", "1000"}},
     "Tue, 15 Nov 1994 08:12:31 GMT"},
    {"RangeUnitsListed", {{"Accept-Ranges", "pages, bytes"}, {"ETag", "\"x\""}, {"Content-Length", "1000"}}, "\"x\""},
    {"WeakETagAlone", {{"Accept-Ranges", "bytes"}, {"ETag", "W/\"x\""}, {"Content-Length", "1000"}}, ""},
    {"NoValidator", {{"Accept-Ranges", "bytes"}, {"Content-Length", "1000"}}, ""},
    {"NoAcceptRanges", {{"ETag", "\"x\""}, {"Content-Length", "1000"}}, ""},
    {"AcceptRangesNone", {{"Accept-Ranges", "none"}, {"ETag", "\"x\""}, {"Content-Length", "1000"}}, ""},
    {"NoLength", {{"Accept-Ranges", "bytes"}, {"ETag", "\"x\""}}, ""},
    {"LengthNotANumber", {{"Accept-Ranges", "bytes"}, {"ETag", "\"x\""}, {"Content-Length", "1e3"}}, ""},
    {"EmptyBody", {{"Accept-Ranges", "bytes"}, {"ETag", "\"x\""}, {"Content-Length", "0"}}, ""},
};

class AnswerTest : public DownloadResumeTest, public testing::WithParamInterface<Answer> {};

TEST_P(AnswerTest, ABodyIsRecordedBeforeItArrivesWhenItCanBeGoneOnFrom)
{
    Answer const& c = GetParam();
    auto headers = fw::New<fw::InternetHeaders>();
    // Headers are appended in the listed order, so the cases where order matters keep it.
    for (auto const& [name, value] : c.headers)
        headers->AppendHeader(fw::String(name), fw::String(value));
    // A record of an older body is replaced, or removed.
    leave(DownloadRecord{kURL, "\"old\"", 1000, kVersion}, 0);
    DownloadResume r = resume();
    r.answered(200, headers.get());
    if (c.validator.empty()) {
        EXPECT_FALSE(fs::exists(record_));
    } else {
        // The recorded total is the answer's Content-Length of 1000.
        EXPECT_EQ(DownloadRecord({kURL, c.validator, 1000, kVersion}), DownloadRecord::Read(record_.string()));
    }
    // Bytes written after the answer; next must go on from these 300, read from the file as it
    // stands.
    folder_.write("updatedata.zip", std::string(300, 'p'));
    auto const next = r.next();
    EXPECT_EQ(!c.validator.empty(), next.has_value());
    if (next) {
        EXPECT_EQ(300u, next->from);
        EXPECT_EQ(c.validator, next->validator);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswerTest, testing::ValuesIn(kAnswers),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(DownloadResumeTest, TheRestGoesOnWithTheBodyAndItsRecordUntilItIsWhole)
{
    leave(kRecord, 400);
    DownloadResume r = resume();
    r.takeOverEarlierRun();
    // A 206 answer goes on with the taken-over body; even with null headers the record stays
    // exactly kRecord.
    r.answered(206, nullptr);
    EXPECT_EQ(kRecord, DownloadRecord::Read(record_.string()));
    folder_.write("updatedata.zip", std::string(700, 'k'));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(700u, r.next()->from);
    // complete removes only the record: the file stays and next gives nothing.
    r.complete();
    EXPECT_FALSE(fs::exists(record_));
    EXPECT_FALSE(r.next());
    EXPECT_TRUE(fs::exists(file_)) << "the whole archive is the install's";
}

TEST_F(DownloadResumeTest, ARangeTheServerCannotGiveStartsOverAndAsksNoMoreRanges)
{
    leave(kRecord, 400);
    DownloadResume r = resume();
    r.takeOverEarlierRun();
    // startOver removes both the kept file and the record.
    r.startOver();
    EXPECT_TRUE(fs::is_empty(folder_.path()));
    EXPECT_FALSE(r.next());
    // A new body that could be gone on from is still recorded for a later
    // run, but this run asks this server for no more ranges.
    auto headers = fw::New<fw::InternetHeaders>();
    headers->AppendHeader("Accept-Ranges", "bytes");
    headers->AppendHeader("ETag", "\"v2\"");
    headers->AppendHeader("Content-Length", "1000");
    r.answered(200, headers.get());
    folder_.write("updatedata.zip", std::string(300, 'p'));
    EXPECT_TRUE(fs::exists(record_));
    EXPECT_FALSE(r.next());
}

}
