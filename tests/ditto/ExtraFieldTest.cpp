// Reading the Info-ZIP extended timestamp out of extra fields that may be
// malformed: a bad field must never be read past its end.
#include "DittoFixture.h"
#include "EntryAttributes.h"

#include <gtest/gtest.h>

namespace ditto_test {
namespace {

using Bytes = std::vector<unsigned char>;

struct ExtraCase {
    std::string label;
    Bytes extra;
    std::optional<int64_t> mtime;
};

class ExtendedTimestamp : public ::testing::TestWithParam<ExtraCase> {};

TEST_P(ExtendedTimestamp, IsFoundOnlyWhenWellFormed)
{
    EXPECT_EQ(GetParam().mtime, ditto::extendedTimestampMtime(GetParam().extra));
}

// 0x5455, size 5, flags "mtime present", mtime 0x3a7b8372 (2001-02-03 04:05:06 UTC).
const Bytes timestamp{0x55, 0x54, 5, 0, 1, 0x72, 0x83, 0x7b, 0x3a};

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    ditto, ExtendedTimestamp,
    ::testing::Values(
        ExtraCase{"alone", timestamp, 981173106}, ExtraCase{"empty", {}, std::nullopt},
        ExtraCase{"after_other_field", Bytes{0x75, 0x78, 3, 0, 1, 2, 3} + timestamp, 981173106},
        // Local-header form: mtime, atime and ctime all present.
        ExtraCase{"with_atime_and_ctime",
                  Bytes{0x55, 0x54, 13, 0, 7, 0x72, 0x83, 0x7b, 0x3a, 1, 0, 0, 0, 2, 0, 0, 0}, 981173106},
        ExtraCase{"mtime_flag_clear", Bytes{0x55, 0x54, 5, 0, 2, 0x72, 0x83, 0x7b, 0x3a}, std::nullopt},
        ExtraCase{"field_too_short", Bytes{0x55, 0x54, 3, 0, 1, 0x72, 0x83}, std::nullopt},
        ExtraCase{"size_past_end", Bytes{0x55, 0x54, 9, 0, 1, 0x72, 0x83, 0x7b, 0x3a}, std::nullopt},
        ExtraCase{"earlier_field_past_end", Bytes{0x75, 0x78, 200, 0} + timestamp, std::nullopt},
        ExtraCase{"dangling_header", timestamp + Bytes{0x55}, 981173106},
        ExtraCase{"negative", Bytes{0x55, 0x54, 5, 0, 1, 0, 0, 0, 0x80}, INT32_MIN}),
    caseLabel<ExtraCase>);

} // namespace
} // namespace ditto_test
