/*
 * Tests the pure helpers that read an HTTP answer, each against a table of inputs and expected
 * results. ClassifyStatus decides what course a status asks for, and also checks a 206 or 416
 * against the range that was asked for. ParseContentRange splits a byte Content-Range into its
 * three numbers. StatusText formats a code and its reason for display, RedirectTarget resolves a
 * Location against the URL asked for, RetryAfterSeconds reads a delay, and TransferCodings judges
 * the Transfer-Encoding fields. Every loop streams its input after the expectation, so a failure
 * names the row that broke.
 */
#include "HTTPAnswer.h"

#include <gtest/gtest.h>

namespace fwtest {

namespace {

using fw::AnswerKind;
using fw::TransferCoding;

// Only 200 yields a Body. Every 1xx is Interim, and only 301, 302, 303, 307 and 308 are followed
// as redirects. 408, 429 and the whole 5xx class ask to try later. Everything else is Refused,
// including the other 2xx codes, 304 and codes outside 100 to 599. For example, 599 is TryLater
// and 600 is Refused.
TEST(HTTPAnswer, EachStatusClassAsksForItsOwnCourse)
{
    struct Case {
        unsigned status;
        AnswerKind kind;
    };
    // The rows sit on the edges of each class (99/100, 199/200, 599/600) and on the neighbours of
    // each listed code, so that an off-by-one in a range check shows up as a wrong kind.
    Case const cases[] = {
        {0, AnswerKind::Refused},    {99, AnswerKind::Refused},   {100, AnswerKind::Interim},
        {101, AnswerKind::Interim},  {103, AnswerKind::Interim},  {199, AnswerKind::Interim},
        {200, AnswerKind::Body},     {201, AnswerKind::Refused},  {204, AnswerKind::Refused},
        {206, AnswerKind::Refused},  {299, AnswerKind::Refused},  {300, AnswerKind::Refused},
        {301, AnswerKind::Redirect}, {302, AnswerKind::Redirect}, {303, AnswerKind::Redirect},
        {304, AnswerKind::Refused},  {305, AnswerKind::Refused},  {306, AnswerKind::Refused},
        {307, AnswerKind::Redirect}, {308, AnswerKind::Redirect}, {309, AnswerKind::Refused},
        {400, AnswerKind::Refused},  {404, AnswerKind::Refused},  {407, AnswerKind::Refused},
        {408, AnswerKind::TryLater}, {410, AnswerKind::Refused},  {429, AnswerKind::TryLater},
        {499, AnswerKind::Refused},  {500, AnswerKind::TryLater}, {503, AnswerKind::TryLater},
        {599, AnswerKind::TryLater}, {600, AnswerKind::Refused},  {999, AnswerKind::Refused},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.kind, fw::ClassifyStatus(c.status)) << c.status;
}

// With a range asked for, a 206 counts as the Rest only if its Content-Range runs exactly from the
// first missing byte to the last byte of the whole. Any length given must then equal that span. A
// 200 stays a Body, because the server sent the whole thing and not a part.
TEST(HTTPAnswer, ToARangeRequestOnlyTheRestAskedForIsKept)
{
    // The rows read this as 1000 bytes already held out of 5000 in all. So the only fitting answer
    // covers bytes 1000 to 4999, which is 4999 - 1000 + 1 = 4000 bytes.
    fw::RangeAsked const asked{1000, 5000};
    struct Case {
        unsigned status;
        std::string contentRange;
        std::optional<uint64_t> length;
        AnswerKind kind;
    };
    Case const cases[] = {
        {206, "bytes 1000-4999/5000", 4000u, AnswerKind::Rest},
        {206, "bytes 1000-4999/5000", std::nullopt, AnswerKind::Rest},
        {206, "BYTES  1000-4999/5000 ", 4000u, AnswerKind::Rest},
        {200, "", 5000u, AnswerKind::Body},
        {200, "bytes 1000-4999/5000", 4000u, AnswerKind::Body},
        {206, "bytes 1000-4999/5000", 3999u, AnswerKind::RangeUnfit},
        {206, "bytes 0-4999/5000", 5000u, AnswerKind::RangeUnfit},
        {206, "bytes 1001-4999/5000", 3999u, AnswerKind::RangeUnfit},
        {206, "bytes 1000-4998/5000", 3999u, AnswerKind::RangeUnfit},
        {206, "bytes 1000-5000/5001", 4001u, AnswerKind::RangeUnfit},
        {206, "bytes 1000-4999/*", 4000u, AnswerKind::RangeUnfit},
        {206, "items 1000-4999/5000", 4000u, AnswerKind::RangeUnfit},
        {206, "", 4000u, AnswerKind::RangeUnfit},
        {416, "bytes */5000", std::nullopt, AnswerKind::RangeUnfit},
        {404, "", std::nullopt, AnswerKind::Refused},
        {503, "", std::nullopt, AnswerKind::TryLater},
        {302, "", std::nullopt, AnswerKind::Redirect},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.kind, fw::ClassifyStatus(c.status, asked, c.contentRange, c.length))
            << c.status << " " << c.contentRange;
    // Unasked, a part is no body, and a 416 says nothing about one.
    EXPECT_EQ(AnswerKind::Refused, fw::ClassifyStatus(206, std::nullopt, "bytes 1000-4999/5000", 4000u));
    // With no range asked for, a 206 or 416 cannot be matched against anything, so both fall back
    // to Refused, like any other non-200 2xx or 4xx.
    EXPECT_EQ(AnswerKind::Refused, fw::ClassifyStatus(416));
}

TEST(HTTPAnswer, ContentRangeIsThreeNumbersInBytes)
{
    struct Case {
        std::string value;
        std::optional<std::tuple<uint64_t, uint64_t, uint64_t>> range;
    };
    // 4294967296 crosses 32 bits and must survive. Nineteen nines still fits below the uint64
    // maximum of about 1.8e19, while twenty nines overflows and fails instead of wrapping.
    // "5-10/10" fails because the last byte must lie below the complete length.
    Case const cases[] = {
        {"bytes 0-0/1", std::tuple{0u, 0u, 1u}},
        {"bytes 10-19/20", std::tuple{10u, 19u, 20u}},
        {"bytes 0-4294967296/4294967297", std::tuple{0u, 4294967296u, 4294967297u}},
        {"bytes 0-1/9999999999999999999", std::tuple{0u, 1u, 9999999999999999999u}},
        {"bytes 0-1/99999999999999999999", std::nullopt},
        {"bytes 5-4/10", std::nullopt},
        {"bytes 5-10/10", std::nullopt},
        {"bytes -5/10", std::nullopt},
        {"bytes 5-/10", std::nullopt},
        {"bytes 5-9/", std::nullopt},
        {"bytes 5-9/10x", std::nullopt},
        {"bytes +5-9/10", std::nullopt},
        {"bytes5-9/10", std::nullopt},
        {"bytes */10", std::nullopt},
        {"", std::nullopt},
    };
    for (Case const& c : cases) {
        auto const range = fw::ParseContentRange(c.value);
        // This is an ASSERT, so a row where the two disagree stops before *c.range or *range is
        // read from an empty optional.
        ASSERT_EQ(c.range.has_value(), range.has_value()) << c.value;
        if (range) {
            EXPECT_EQ(*c.range, std::tuple(range->first, range->last, range->complete)) << c.value;
        }
    }
}

// The code is always shown as three digits (99 -> "099", 5 -> "005"). Leading and trailing blanks
// and tabs are stripped from the reason. Bytes outside printable ASCII such as 0xE9 and 0x7F
// become '?'. A reason over 80 characters is cut to 80 followed by "...", and an empty reason
// leaves just the code.
TEST(HTTPAnswer, StatusTextIsTheCodeAndAPrintableText)
{
    struct Case {
        unsigned status;
        std::string reason;
        std::string text;
    };
    Case const cases[] = {
        {404, "Not Found", "404 Not Found"},
        {99, "Odd", "099 Odd"},
        {5, "", "005"},
        {503, "  Busy \t", "503 Busy"},
        {403, "Verbot\xe9n\x7f", "403 Verbot?n?"},
        {403, std::string(200, 'x'), "403 " + std::string(80, 'x') + "..."},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.text, fw::StatusText(c.status, c.reason)) << c.text;
}

TEST(HTTPAnswer, RedirectTargetsResolveAgainstTheURLAskedFor)
{
    // The base carries a port, a query and a fragment, so each row shows which of these a given
    // kind of reference keeps. A relative path replaces only the last segment, "?v=3" replaces
    // only the query, and the base's fragment never carries over.
    std::string const from = "http://cdn.example.com:8080/tarnvex/game/tarnholt_mac.zip?v=2#top";
    struct Case {
        std::string location;
        std::optional<std::string> target;
    };
    Case const cases[] = {
        {"http://other.example.com/a.zip", "http://other.example.com/a.zip"},
        {"HTTP://other.example.com:81/a.zip", "HTTP://other.example.com:81/a.zip"},
        {"//mirror.example.com/b.zip", "http://mirror.example.com/b.zip"},
        {"/elsewhere/c.zip", "http://cdn.example.com:8080/elsewhere/c.zip"},
        {"d.zip", "http://cdn.example.com:8080/tarnvex/game/d.zip"},
        {"sub/e.zip?x=1", "http://cdn.example.com:8080/tarnvex/game/sub/e.zip?x=1"},
        {"../f.zip", "http://cdn.example.com:8080/tarnvex/f.zip"},
        {"./../../../../g.zip", "http://cdn.example.com:8080/g.zip"},
        {"/a/./b/../c/", "http://cdn.example.com:8080/a/c/"},
        {"/a/b/..", "http://cdn.example.com:8080/a/"},
        {"/a/..?q=../x", "http://cdn.example.com:8080/?q=../x"},
        {"?v=3", "http://cdn.example.com:8080/tarnvex/game/tarnholt_mac.zip?v=3"},
        {"#part", "http://cdn.example.com:8080/tarnvex/game/tarnholt_mac.zip?v=2"},
        {"https://cdn.example.com/tarnholt_mac.zip", std::nullopt},
        {"ftp://cdn.example.com/tarnholt_mac.zip", std::nullopt},
        {"file:tarnholt_mac.zip", std::nullopt},
        {"", std::nullopt},
    };
    // Dot segments are removed but never climb above the root ("./../../../../g.zip" lands at
    // "/g.zip"). ".." inside the query is left alone. Any scheme other than http, matched without
    // regard to case, and an empty Location give no target, so they are not followed.
    for (Case const& c : cases)
        EXPECT_EQ(c.target, fw::RedirectTarget(from, c.location)) << c.location;
    // A URL with no path resolves from its root.
    EXPECT_EQ("http://host/x.zip", fw::RedirectTarget("http://host", "x.zip"));
    // Whether or not there is a query, a base with no path acts as "/", so "x.zip" resolves to the
    // root.
    EXPECT_EQ("http://host/x.zip", fw::RedirectTarget("http://host?q", "x.zip"));
}

// Only a non-negative whole number of seconds is read, with surrounding blanks allowed. A value
// above 4294967295 is clamped to that maximum instead of failing. An HTTP date, a sign, a fraction
// or an empty value gives nothing.
TEST(HTTPAnswer, RetryAfterIsReadInSecondsOnly)
{
    struct Case {
        std::string value;
        std::optional<uint32_t> seconds;
    };
    Case const cases[] = {
        {"1", 1u},
        {" 120\t", 120u},
        {"0", 0u},
        {"4294967295", 4294967295u},
        {"99999999999999999999", 4294967295u},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
        {"Fri, 31 Dec 1999 23:59:59 GMT", std::nullopt},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.seconds, fw::RetryAfterSeconds(c.value)) << c.value;
}

// The result is Chunked only when all fields together hold exactly one coding and that coding is
// chunked. Case is ignored, blanks are trimmed and empty list elements are skipped, as ",chunked,"
// shows. Chunked twice, alongside another coding, split over two fields, with a parameter, or a
// field that is empty all give Other. No fields at all give None.
TEST(HTTPAnswer, OnlyChunkedAloneIsATransferCodingTheSocketUndoes)
{
    struct Case {
        std::vector<std::string_view> fields;
        TransferCoding coding;
    };
    Case const cases[] = {
        {{}, TransferCoding::None},
        {{"chunked"}, TransferCoding::Chunked},
        {{" Chunked "}, TransferCoding::Chunked},
        {{",chunked,"}, TransferCoding::Chunked},
        {{"chunked, chunked"}, TransferCoding::Other},
        {{"chunked, gzip"}, TransferCoding::Other},
        {{"gzip, chunked"}, TransferCoding::Other},
        {{"gzip", "chunked"}, TransferCoding::Other},
        {{"chunked", "chunked"}, TransferCoding::Other},
        {{"gzip"}, TransferCoding::Other},
        {{"identity"}, TransferCoding::Other},
        {{"chunked;q=1"}, TransferCoding::Other},
        {{""}, TransferCoding::Other},
    };
    for (Case const& c : cases) {
        // Each field is wrapped in brackets for the failure message, so an empty field and a blank
        // one can be told apart.
        std::string shown;
        for (auto f : c.fields)
            shown += "[" + std::string(f) + "]";
        EXPECT_EQ(c.coding, fw::TransferCodings(c.fields)) << shown;
    }
}

}

}
