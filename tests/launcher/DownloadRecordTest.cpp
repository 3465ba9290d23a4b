/*
 * Checks DownloadRecord's text form: Parse takes exactly four newline-ended lines, url, validator,
 * total and version, in that order and once each, and gives no record for anything else. write
 * must emit the same text that Parse reads back, and Read and Remove work on a path. A failed
 * write must leave nothing beside the record.
 */
#include "DownloadRecord.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using tarnholt::DownloadRecord;

namespace {

std::string const kGood = "url http://127.0.0.1:18080/tarnvex/tarnholt_mac.zip\n"
                          "validator \"6571c8a1-40000000\"\n"
                          "total 1073741824\n"
                          "version 1286\n";

// The value Parse must return for kGood, and the record whose write must produce kGood byte for
// byte.
DownloadRecord const kGoodRecord{"http://127.0.0.1:18080/tarnvex/tarnholt_mac.zip", "\"6571c8a1-40000000\"",
                                 1073741824u, 1286};

struct RecordCase {
    char const* name;
    std::string text;
    std::optional<DownloadRecord> record;
};

// Replaces only the first occurrence of from; every use must contain from, since find's npos would
// make replace throw std::out_of_range.
std::string Replaced(std::string text, std::string const& from, std::string const& to)
{
    return text.replace(text.find(from), from.size(), to);
}

// The first four cases are accepted edge values: a date as validator, the lowest signed 16-bit
// version, and the largest signed 64-bit total. Every other case must give no record, including
// one that only drops the final newline, one cut after 60 characters inside the validator line,
// and CRLF, where Replaced turns only the first line ending into a carriage return and newline.
std::vector<RecordCase> const kRecords = {
    {"Whole", kGood, kGoodRecord},
    {"ADateForAValidator", Replaced(kGood, "\"6571c8a1-40000000\"", "Tue, 15 Nov 1994 08:12:31 GMT"),
     DownloadRecord{kGoodRecord.url, "Tue, 15 Nov 1994 08:12:31 GMT", 1073741824u, 1286}},
    {"NegativeVersion", Replaced(kGood, "version 1286", "version -32768"),
     DownloadRecord{kGoodRecord.url, kGoodRecord.validator, 1073741824u, -32768}},
    {"LargestTotal", Replaced(kGood, "total 1073741824", "total 9223372036854775807"),
     DownloadRecord{kGoodRecord.url, kGoodRecord.validator, 9223372036854775807u, 1286}},

    {"Empty", "", std::nullopt},
    {"CutShort", kGood.substr(0, kGood.size() - 1), std::nullopt},
    {"CutInTheMiddle", kGood.substr(0, 60), std::nullopt},
    {"LineMissing", Replaced(kGood, "total 1073741824\n", ""), std::nullopt},
    {"LinesSwapped", Replaced(Replaced(kGood, "total 1073741824\n", ""), "version 1286\n",
                              "version 1286\ntotal 1073741824\n"), std::nullopt},
    {"LineTwice", kGood + "version 1286\n", std::nullopt},
    {"UnknownLine", kGood + "size 12\n", std::nullopt},
    {"CRLF", Replaced(kGood, "\n", "\r\n"), std::nullopt},
    {"EmptyValidator", Replaced(kGood, "\"6571c8a1-40000000\"", ""), std::nullopt},
    {"ControlInValidator", Replaced(kGood, "\"6571c8a1", "\"65\t1c8a1"), std::nullopt},
    {"BlankInURL", Replaced(kGood, "tarnvex/", "tarn vex/"), std::nullopt},
    {"ZeroTotal", Replaced(kGood, "total 1073741824", "total 0"), std::nullopt},
    {"SignedTotal", Replaced(kGood, "total 1073741824", "total +1073741824"), std::nullopt},
    {"LeadingZero", Replaced(kGood, "total 1073741824", "total 01073741824"), std::nullopt},
    {"TotalPastAFileOffset", Replaced(kGood, "total 1073741824", "total 9223372036854775808"), std::nullopt},
    {"VersionPastSixteenBits", Replaced(kGood, "version 1286", "version 32768"), std::nullopt},
    {"MinusZero", Replaced(kGood, "version 1286", "version -0"), std::nullopt},
    {"VersionNotANumber", Replaced(kGood, "version 1286", "version 12a"), std::nullopt},
    {"Oversized", Replaced(kGood, "tarnvex/", "tarnvex/" + std::string(5000, 'a') + "/"), std::nullopt},
    {"Binary", std::string("\0\1\2\3", 4), std::nullopt},
};

class DownloadRecordParse : public testing::TestWithParam<RecordCase> {};

TEST_P(DownloadRecordParse, TakesExactlyARecord)
{
    EXPECT_EQ(GetParam().record, DownloadRecord::Parse(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadRecordParse, testing::ValuesIn(kRecords),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(DownloadRecordFile, WrittenReadBackAndRemovedWithNothingBeside)
{
    testsupport::ScratchFolder folder;
    std::string const path = (folder / ".tarnholt-download").string();
    // Before anything is written, Read finds no file and gives no record.
    EXPECT_EQ(std::nullopt, DownloadRecord::Read(path));
    ASSERT_TRUE(kGoodRecord.write(path));
    EXPECT_EQ(kGood, testsupport::ReadFile(path));
    EXPECT_EQ(kGoodRecord, DownloadRecord::Read(path));
    DownloadRecord::Remove(path);
    // The folder must be empty, so write and Remove leave nothing beside the record.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(DownloadRecordFile, AFolderThatCannotTakeItLeavesNoRecord)
{
    testsupport::ScratchFolder folder;
    // A folder where the record goes: it cannot be replaced by the record.
    std::filesystem::create_directories(folder / ".tarnholt-download" / "x");
    // The record's path is a folder with a child, so no file can take its place; write must report
    // failure and leave no sibling .new file.
    EXPECT_FALSE(kGoodRecord.write((folder / ".tarnholt-download").string()));
    EXPECT_FALSE(std::filesystem::exists(folder / ".tarnholt-download.new"));
}

}
