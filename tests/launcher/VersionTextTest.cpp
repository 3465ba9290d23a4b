/*
 * Checks that VersionFromPage accepts only a decimal integer in the int16_t range, with an
 * optional sign, leading zeros and surrounding blanks, and returns no version for anything else.
 */
#include "VersionText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using tarnholt::VersionFromPage;

namespace {

// version is std::nullopt where the page must be refused.
struct Case {
    std::string page;
    std::optional<int16_t> version;
};

TEST(VersionFromPage, OnlyADecimalIntegerTheSettingsCanHoldIsAVersion)
{
    // 32767 and -32768 are the int16_t limits. Space, tab, CR and LF count as blanks, but a
    // vertical tab, a byte-order mark, a trailing NUL and UTF-16 text are refused.
    Case const cases[] = {
        {"1286", 1286},
        {"1286\n", 1286},
        {"  1286", 1286},
        {"\t1286 \r\n\r\n", 1286},
        {"+12", 12},
        {"-1", -1},
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"32767", 32767},
        {"-32768", -32768},
        {"00000000000000000000032767", 32767},

        {"", std::nullopt},
        {" \r\n\t", std::nullopt},
        {"32768", std::nullopt},
        {"-32769", std::nullopt},
        {"65535", std::nullopt},
        {"99999999999", std::nullopt},
        {std::string(1 << 20, '9'), std::nullopt},
        {"1e9", std::nullopt},
        {"12.0", std::nullopt},
        {"12.5", std::nullopt},
        {"NaN", std::nullopt},
        {"inf", std::nullopt},
        {"0x10", std::nullopt},
        {"12 13", std::nullopt},
        {"12abc", std::nullopt},
        {"- 12", std::nullopt},
        {"+-12", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"\v12", std::nullopt},
        {"\xef\xbb\xbf" "12", std::nullopt},
        {std::string("12\0", 3), std::nullopt},
        {std::string("\xff\xfe" "1\0" "2\0", 6), std::nullopt},
        {"<html><body>Please log in</body></html>", std::nullopt},
    };
    // The failure message shows only the first 40 characters, since one case is a megabyte of
    // nines.
    for (Case const& c : cases)
        EXPECT_EQ(c.version, VersionFromPage(c.page)) << "\"" << c.page.substr(0, 40) << "\"";
}

}
