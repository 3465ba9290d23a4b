// Strings between host and bundles: building, converting, string arrays.

#include "Support.h"

#include "Exceptions.h"
#include "PluginFrame.h"
#include "StringArray.h"

#include <gtest/gtest.h>

using namespace plugin_host_test;
using namespace std::string_literals;

namespace {

// Takes over the host string's single reference without adding one, so any count checked
// afterwards is the caller's alone.
fw::String Adopted(HostString* s) { return fw::String::Adopt(s); }

struct ConvertCase {
    char const* title;
    std::string bytes;
    uint32_t from;
    uint32_t to;
    std::string expected; // "<nil>" for no result
};

void PrintTo(ConvertCase const& c, std::ostream* os) { *os << c.title; }

class ConvertString : public ::testing::TestWithParam<ConvertCase> {};

// Any result must be UTF-8 and held once. The conversion must leave the source unchanged and still
// held once.
TEST_P(ConvertString, GivesUtf8OrNil)
{
    ConvertCase const& c = GetParam();
    auto* convert = HostService<HostString*(HostString*, uint32_t)>("REALConvertString");
    // The test's own copy of the source, marked with the case's source encoding.
    fw::String source = fw::String::Adopt(fw::NewHostString(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.from));
    fw::String result = Adopted(convert(source.get(), c.to));
    EXPECT_EQ(Bytes(result.get()), c.expected);
    if (!result.isNil()) {
        EXPECT_EQ(result.get()->encoding, kEncodingUTF8);
        EXPECT_EQ(result.get()->refCount, 1);
        // The text begins at buffer[1], so the terminating NUL sits at 1 + length; for "hi" that
        // is buffer[3].
        EXPECT_EQ(result.get()->buffer[1 + result.length()], '\0');
    }
    EXPECT_EQ(source.get()->refCount, 1);
    EXPECT_EQ(source.view(), c.bytes);
}

// Without a mark, UTF-16 and UTF-32 are read little-endian. A mark picks the byte order and is
// dropped, and a mark alone gives an empty string, not nil. These give nil: an odd UTF-16 length,
// surrogates that do not pair, UTF-32 values in the surrogate range or past Unicode, and a cut-off
// last unit. UTF-8, ASCII and raw bytes are copied, and only UTF-8 is served as a target.
INSTANTIATE_TEST_SUITE_P(Encodings, ConvertString,
    ::testing::Values(
        ConvertCase{"Utf16LittleEndian", "h\0i\0"s, kEncodingUTF16, kEncodingUTF8, "hi"},
        ConvertCase{"Utf16WithLittleEndianMark", "\xFF\xFE\xE9\0"s, kEncodingUTF16, kEncodingUTF8, "\xC3\xA9"},
        ConvertCase{"Utf16WithBigEndianMark", "\xFE\xFF\0\xE9"s, kEncodingUTF16, kEncodingUTF8, "\xC3\xA9"},
        ConvertCase{"Utf16SurrogatePair", "\x3D\xD8\x00\xDE"s, kEncodingUTF16, kEncodingUTF8, "\xF0\x9F\x98\x80"},
        ConvertCase{"Utf16OnlyAMark", "\xFF\xFE"s, kEncodingUTF16, kEncodingUTF8, ""},
        ConvertCase{"Utf16UnpairedSurrogate", "\x3D\xD8" "a\0"s, kEncodingUTF16, kEncodingUTF8, "<nil>"},
        ConvertCase{"Utf16LoneLowSurrogate", "\x00\xDE"s, kEncodingUTF16, kEncodingUTF8, "<nil>"},
        ConvertCase{"Utf16OddLength", "h\0i"s, kEncodingUTF16, kEncodingUTF8, "<nil>"},
        ConvertCase{"Utf32LittleEndian", "\x00\xF6\x01\x00" "A\0\0\0"s, kEncodingUTF32, kEncodingUTF8, "\xF0\x9F\x98\x80" "A"},
        ConvertCase{"Utf32WithLittleEndianMark", "\xFF\xFE\0\0\xE9\0\0\0"s, kEncodingUTF32, kEncodingUTF8, "\xC3\xA9"},
        ConvertCase{"Utf32WithBigEndianMark", "\0\0\xFE\xFF\0\0\0\xE9"s, kEncodingUTF32, kEncodingUTF8, "\xC3\xA9"},
        ConvertCase{"Utf32PastUnicode", "\x00\x00\x11\x00"s, kEncodingUTF32, kEncodingUTF8, "<nil>"},
        ConvertCase{"Utf32Surrogate", "\x00\xD8\x00\x00"s, kEncodingUTF32, kEncodingUTF8, "<nil>"},
        ConvertCase{"Utf32CutOff", "A\0\0"s, kEncodingUTF32, kEncodingUTF8, "<nil>"},
        ConvertCase{"Utf8Copied", "caf\xC3\xA9", kEncodingUTF8, kEncodingUTF8, "caf\xC3\xA9"},
        ConvertCase{"AsciiCopied", "plain", kEncodingASCII, kEncodingUTF8, "plain"},
        ConvertCase{"BytesCopied", "\x00\xFF\x80"s, kEncodingBytes, kEncodingUTF8, "\x00\xFF\x80"s},
        ConvertCase{"ToUtf16IsNotServed", "hi", kEncodingUTF8, kEncodingUTF16, "<nil>"},
        ConvertCase{"FromAnUnknownEncoding", "hi", 0x0201u, kEncodingUTF8, "<nil>"}));

TEST(ConvertString, NilGivesNil)
{
    EXPECT_EQ(HostService<HostString*(HostString*, uint32_t)>("REALConvertString")(nullptr, kEncodingUTF8), nullptr);
}

TEST(BuildString, CopiesTheBytesMarkedUtf8WithOneReference)
{
    auto* build = HostService<HostString*(void const*, int32_t)>("REALBuildString");
    char text[] = "abc";
    fw::String s = Adopted(build(text, 3));
    // Changing the buffer after the call shows the bytes were copied, not referenced.
    text[0] = 'X';
    EXPECT_EQ(Bytes(s.get()), "abc");
    EXPECT_EQ(s.get()->encoding, kEncodingUTF8);
    EXPECT_EQ(s.get()->refCount, 1);
    // A null pointer gives nil even with a positive count, and so does a negative length.
    EXPECT_EQ(build(nullptr, 3), nullptr);
    EXPECT_EQ(build(text, -1), nullptr);
}

// The frame's BuildHostString, in the test program's own copy of the frame.
struct BuildCase {
    char const* title;
    std::string bytes;
    // When true, a null pointer is passed along with the length of bytes.
    bool nullBytes;
    uint32_t encoding;
    std::string expected;
    uint32_t expectedEncoding;
};

void PrintTo(BuildCase const& c, std::ostream* os) { *os << c.title; }

class BuildHostStringCase : public ::testing::TestWithParam<BuildCase> {};

// Empty or absent bytes give nil. UTF-16 and UTF-32 come back as UTF-8, and invalid UTF-16 gives
// nil. Raw bytes and ASCII keep both their text and their marking. expectedEncoding is not checked
// for nil results.
TEST_P(BuildHostStringCase, GivesTheTextInItsEncoding)
{
    BuildCase const& c = GetParam();
    fw::String s = Adopted(
        BuildHostString(c.nullBytes ? nullptr : c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.encoding));
    EXPECT_EQ(Bytes(s.get()), c.expected);
    if (!s.isNil()) {
        EXPECT_EQ(s.get()->encoding, c.expectedEncoding);
        EXPECT_EQ(s.get()->refCount, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, BuildHostStringCase,
    ::testing::Values(
        BuildCase{"EmptyIsNil", "", false, kEncodingUTF8, "<nil>", 0},
        BuildCase{"NoBytesIsNil", "abc", true, kEncodingUTF8, "<nil>", 0},
        BuildCase{"Utf16IsConverted", "A\0\xE9\0"s, false, kEncodingUTF16, "A\xC3\xA9", kEncodingUTF8},
        BuildCase{"Utf32IsConverted", "A\0\0\0"s, false, kEncodingUTF32, "A", kEncodingUTF8},
        BuildCase{"InvalidUtf16IsNil", "\x00\xDC"s, false, kEncodingUTF16, "<nil>", 0},
        BuildCase{"BytesUnchanged", "\xFF\x00\xC3"s, false, kEncodingBytes, "\xFF\x00\xC3"s, kEncodingBytes},
        BuildCase{"AsciiMarked", "text", false, kEncodingASCII, "text", kEncodingASCII}));

TEST(HostStringText, NilReadsAsEmpty)
{
    EXPECT_STREQ(HostStringText(nullptr), "");
    EXPECT_EQ(HostStringLength(nullptr), 0);
    fw::String s("abc");
    EXPECT_STREQ(HostStringText(s.get()), "abc");
    EXPECT_EQ(HostStringLength(s.get()), 3);
}

TEST(StringArrayServices, ReadBoundsAndElements)
{
    // RuntimeUBound gives the last index: -1 for an empty array and 1 for two elements.
    auto* uBound = HostService<int32_t(HostObject)>("RuntimeUBound");
    auto* read = HostService<HostString*(HostObject, int32_t)>("RuntimeDirectReadStringArray");
    auto array = fw::New<fw::StringArray>();
    EXPECT_EQ(uBound(AsHost(array.get())), -1);
    array->Append(fw::String("a"));
    array->Append(fw::String("b"));
    EXPECT_EQ(uBound(AsHost(array.get())), 1);

    // Reading hands out a new reference while the array keeps its own.
    fw::String element = Adopted(read(AsHost(array.get()), 1));
    EXPECT_EQ(Bytes(element.get()), "b");
    EXPECT_EQ(element.get()->refCount, 2); // the array's and the caller's
    // Indexes below 0, at the count, or far past it all give nil.
    for (int32_t outside : {-1, 2, INT32_MAX})
        EXPECT_EQ(read(AsHost(array.get()), outside), nullptr) << outside;

    // Nil, or an object that is not a string array, reads as empty.
    auto notAnArray = fw::New<fw::RuntimeException>();
    // Both services treat nil and objects of other classes as an empty array.
    EXPECT_EQ(uBound(nullptr), -1);
    EXPECT_EQ(uBound(AsHost(notAnArray.get())), -1);
    EXPECT_EQ(read(AsHost(notAnArray.get()), 0), nullptr);
}

}
