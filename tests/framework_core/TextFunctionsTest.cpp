/*
 * These tests cover the text and number helpers. StringVal reads a leading decimal number the way
 * a version file is read. The double-to-int conversion truncates toward zero and saturates. Field
 * splitting counts fields from 1. String lengths count UTF-8 characters unless the String is
 * tagged with kEncodingBytes.
 */
#include "TextFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fw;

namespace {

struct ValCase {
    char const* text;
    double value;
};

class StringValTest : public testing::TestWithParam<ValCase> {};

TEST_P(StringValTest, ParsesTheLeadingDecimalNumber)
{
    EXPECT_EQ(GetParam().value, StringVal(String(GetParam().text))) << '"' << GetParam().text << '"';
}

// Blanks and tabs before the number are skipped but a newline is not, so "\n12" gives 0; an
// incomplete exponent is ignored, as with "2e", and hex, inf and nan all give 0.
INSTANTIATE_TEST_SUITE_P(Cases, StringValTest,
    testing::Values(ValCase{"12", 12}, ValCase{"12.0", 12}, ValCase{"12.5", 12.5}, ValCase{"12\n", 12},
                    ValCase{"  7", 7}, ValCase{"\t-3", -3}, ValCase{"+4", 4}, ValCase{"1e3", 1000},
                    ValCase{"2e", 2}, ValCase{"5abc", 5}, ValCase{".5", 0.5}, ValCase{"abc", 0},
                    ValCase{"", 0}, ValCase{"-", 0}, ValCase{".", 0}, ValCase{"inf", 0}, ValCase{"nan", 0},
                    ValCase{"0x10", 0}, ValCase{"\n12", 0}, ValCase{"<html>", 0}));

TEST(Conversions, DoubleToInt32IsDefinedEverywhere)
{
    // The fraction is cut toward zero, NaN becomes 0, and values beyond the range clamp to
    // INT32_MAX or INT32_MIN.
    EXPECT_EQ(12, RuntimeCvtReal64ToSInt32(12.5));
    EXPECT_EQ(-12, RuntimeCvtReal64ToSInt32(-12.5));
    EXPECT_EQ(0, RuntimeCvtReal64ToSInt32(std::nan("")));
    EXPECT_EQ(INT32_MAX, RuntimeCvtReal64ToSInt32(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(INT32_MIN, RuntimeCvtReal64ToSInt32(-std::numeric_limits<double>::infinity()));
    EXPECT_EQ(INT32_MAX, RuntimeCvtReal64ToSInt32(1e12));
    EXPECT_EQ(-7.0, RuntimeCvtSInt32ToReal64(-7));
}

TEST(Conversions, RoundAndRandom)
{
    EXPECT_EQ(0.0, RuntimeRound(0.49));
    // Halves round up, so 0.5 gives 1.
    EXPECT_EQ(1.0, RuntimeRound(0.5));
    for (int i = 0; i < 1000; ++i) {
        double r = rnd();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

struct FieldCase {
    char const* text;
    int32_t count;
    std::vector<char const*> fields;
};

class FieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldTest, SplitsOnSlash)
{
    FieldCase const& c = GetParam();
    String s(c.text);
    ASSERT_EQ(c.count, StringCountFields(s, "/"));
    for (int32_t i = 1; i <= c.count; ++i)
        EXPECT_EQ(std::string(c.fields[size_t(i - 1)]), StringNthField(s, "/", i).str()) << i;
    // Indexes outside 1..count, zero included, give an empty field rather than an error.
    EXPECT_TRUE(StringNthField(s, "/", c.count + 1).empty());
    EXPECT_TRUE(StringNthField(s, "/", 0).empty());
}

// n slashes give n+1 fields, empty ones included, but an empty string has no fields at all; a
// backslash is not a separator.
INSTANTIATE_TEST_SUITE_P(Cases, FieldTest,
    testing::Values(FieldCase{"", 0, {}}, FieldCase{"a", 1, {"a"}}, FieldCase{"/", 2, {"", ""}},
                    FieldCase{"Game/data/x.bin", 3, {"Game", "data", "x.bin"}},
                    FieldCase{"/abs//b/", 5, {"", "abs", "", "b", ""}},
                    FieldCase{"a\\b/c", 2, {"a\\b", "c"}}));

TEST(Strings, LengthAndRightCountCharacters)
{
    // The six bytes hold five characters because the accented letter is two bytes.
    String s("caf\xC3\xA9/");
    EXPECT_EQ(5, StringLen(s));
    EXPECT_EQ("/", StringDBCSRight(s, 1).str());
    // Taking the rightmost two characters returns the whole two-byte letter, and asking for more
    // than the length returns the entire string.
    EXPECT_EQ("\xC3\xA9/", StringDBCSRight(s, 2).str());
    EXPECT_EQ(s.str(), StringDBCSRight(s, 10).str());
    EXPECT_TRUE(StringDBCSRight(String(), 1).empty());
}

TEST(Strings, LengthOfBytesWithoutEncodingIsTheirCount)
{
    // A chunk read from an archive is bytes, not UTF-8: a byte that looks
    // like a continuation byte still counts.
    String const chunk(std::string_view("\xC3\xA9\x80\x80x", 5), kEncodingBytes);
    EXPECT_EQ(5, StringLen(chunk));
    EXPECT_EQ(0, StringLen(String(std::string_view(), kEncodingBytes)));
}

TEST(Strings, CompareConcatenateAndNumbers)
{
    // A default String and an empty one compare equal, and comparison is case-sensitive.
    EXPECT_EQ(0, RuntimeStringCompare(String(), String("")));
    EXPECT_NE(0, RuntimeStringCompare(String("a"), String("A")));
    EXPECT_EQ("Error: -60005", RuntimeAddString("Error: ", StringStrInt32(-60005)).str());
    EXPECT_EQ(3, BitwiseOr(2, 1));
}

}
