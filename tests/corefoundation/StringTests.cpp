/*
 * Table-driven tests for the string functions: creating strings from C strings, UTF-16 units and
 * byte buffers, Unicode normalization of mutable copies, and reading text back as C strings or
 * units. Each parameterized suite pairs a case struct with a PrintTo overload, and the
 * instantiation uses the same case name for the generated test. Strings are held in Owned so a
 * failed ASSERT still releases them. unitsOf and utf8Of turn results back into vectors and
 * std::strings that can be compared directly.
 */
#include "Support.h"

#include <cstring>
#include <optional>

using cftest::Owned;
using cftest::str;
using cftest::unitsOf;
using cftest::utf8Of;
using Units = std::vector<UniChar>;

namespace {

// The bytes reach the call through c_str(), so a NUL inside them would end the input early; the
// cases here contain none.
struct CStringCase {
    const char *name;
    std::string bytes;
    CFStringEncoding encoding;
    std::optional<Units> expected; // nothing: creation must fail
};

// Makes gtest print the case name instead of dumping the struct's bytes when a parameterized case
// fails.
void PrintTo(const CStringCase &c, std::ostream *os) { *os << c.name; }

class CreateWithCString : public ::testing::TestWithParam<CStringCase> {};

TEST_P(CreateWithCString, DecodesOrRefuses) {
    const CStringCase &c = GetParam();
    Owned<CFStringRef> s(CFStringCreateWithCString(nullptr, c.bytes.c_str(), c.encoding));
    // A refused input must yield a null reference, not a partly decoded string.
    if (!c.expected) {
        EXPECT_FALSE(s);
        return;
    }
    ASSERT_TRUE(s);
    EXPECT_EQ(*c.expected, unitsOf(s.get()));
    // The length counts UTF-16 units, so the four-byte case must report two, one per surrogate.
    EXPECT_EQ(static_cast<CFIndex>(c.expected->size()), CFStringGetLength(s.get()));
}

// Each invalid UTF-8 form listed, a high byte under the ASCII encoding, and an encoding value the
// function does not support must all make creation fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateWithCString,
    ::testing::Values(
        CStringCase{"Ascii", "abc", kCFStringEncodingUTF8, Units{'a', 'b', 'c'}},
        CStringCase{"Empty", "", kCFStringEncodingUTF8, Units{}},
        CStringCase{"TwoByte", "\xC3\xA9", kCFStringEncodingUTF8, Units{0x00E9}},
        CStringCase{"ThreeByte", "\xED\x95\x9C", kCFStringEncodingUTF8, Units{0xD55C}},
        CStringCase{"FourByteBecomesPair", "\xF0\x9F\x98\x80", kCFStringEncodingUTF8,
                    Units{0xD83D, 0xDE00}},
        CStringCase{"Overlong", "\xC0\xAF", kCFStringEncodingUTF8, std::nullopt},
        CStringCase{"EncodedSurrogate", "\xED\xA0\x80", kCFStringEncodingUTF8, std::nullopt},
        CStringCase{"PastU10FFFF", "\xF4\x90\x80\x80", kCFStringEncodingUTF8, std::nullopt},
        CStringCase{"CutShort", "a\xE2\x82", kCFStringEncodingUTF8, std::nullopt},
        CStringCase{"StrayContinuation", "\x80", kCFStringEncodingUTF8, std::nullopt},
        CStringCase{"AsciiEncoding", "abc", kCFStringEncodingASCII, Units{'a', 'b', 'c'}},
        CStringCase{"HighByteAsAscii", "\xC3\xA9", kCFStringEncodingASCII, std::nullopt},
        CStringCase{"UnsupportedEncoding", "abc", 0, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// A null C string is refused with a null result rather than being read.
TEST(CreateWithCString, NullInputGivesNull) {
    EXPECT_EQ(nullptr, CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8));
}

// Unlike the UTF-8 path, units given directly are stored without validation, so lone surrogates
// come back exactly as given.
TEST(CreateWithCharacters, KeepsUnitsAsGivenAndChecksArguments) {
    const Units loneSurrogates{0xDC00, 'a', 0xD800};
    Owned<CFStringRef> s = str(loneSurrogates);
    ASSERT_TRUE(s);
    EXPECT_EQ(loneSurrogates, unitsOf(s.get()));

    // A null buffer is accepted only with a count of zero; a positive count with a null buffer, or
    // a negative count, yields null.
    Owned<CFStringRef> empty(CFStringCreateWithCharacters(nullptr, nullptr, 0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(0, CFStringGetLength(empty.get()));
    EXPECT_EQ(nullptr, CFStringCreateWithCharacters(nullptr, nullptr, 3));
    const UniChar one = 'a';
    EXPECT_EQ(nullptr, CFStringCreateWithCharacters(nullptr, &one, -1));
}

// Like CStringCase, but the bytes go in with an explicit length, so inner NULs are kept, and
// external decides whether a leading byte order mark is dropped.
struct BytesCase {
    const char *name;
    std::string bytes;
    CFStringEncoding encoding;
    Boolean external;
    std::optional<Units> expected;
};

void PrintTo(const BytesCase &c, std::ostream *os) { *os << c.name; }

class CreateWithBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(CreateWithBytes, DecodesOrRefuses) {
    const BytesCase &c = GetParam();
    Owned<CFStringRef> s(CFStringCreateWithBytes(nullptr,
                                                 reinterpret_cast<const UInt8 *>(c.bytes.data()),
                                                 static_cast<CFIndex>(c.bytes.size()), c.encoding,
                                                 c.external));
    if (!c.expected) {
        EXPECT_FALSE(s);
        return;
    }
    ASSERT_TRUE(s);
    EXPECT_EQ(*c.expected, unitsOf(s.get()));
}

// An odd byte count cannot form whole UTF-16 units and is refused, while a lone surrogate in
// UTF-16 input is kept, as with CreateWithCharacters. With external false, the byte order mark
// stays in the text as a unit.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateWithBytes,
    ::testing::Values(
        BytesCase{"Utf16le", std::string("a\0\xE9\0", 4), kCFStringEncodingUTF16LE, false,
                  Units{'a', 0x00E9}},
        BytesCase{"Utf16leBomDropped", std::string("\xFF\xFE" "a\0", 4), kCFStringEncodingUTF16LE,
                  true, Units{'a'}},
        BytesCase{"Utf16leBomKeptWhenInternal", std::string("\xFF\xFE" "a\0", 4),
                  kCFStringEncodingUTF16LE, false, Units{0xFEFF, 'a'}},
        BytesCase{"Utf16leLoneSurrogate", std::string("\x00\xD8", 2), kCFStringEncodingUTF16LE,
                  false, Units{0xD800}},
        BytesCase{"Utf16leOddLength", std::string("a\0b", 3), kCFStringEncodingUTF16LE, false,
                  std::nullopt},
        BytesCase{"Utf8BomDropped", "\xEF\xBB\xBF" "a", kCFStringEncodingUTF8, true, Units{'a'}},
        BytesCase{"Utf8InnerNulKept", std::string("a\0b", 3), kCFStringEncodingUTF8, false,
                  Units{'a', 0, 'b'}},
        BytesCase{"Utf8Malformed", "\xC3", kCFStringEncodingUTF8, false, std::nullopt},
        BytesCase{"AsciiHighByte", "\xE9", kCFStringEncodingASCII, false, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Input is given as UTF-16 units and the result is compared as UTF-8, so a wrong decomposition
// shows up as different bytes.
struct NormalizeCase {
    const char *name;
    Units input;
    CFStringNormalizationForm form;
    std::string expectedUtf8;
};

void PrintTo(const NormalizeCase &c, std::ostream *os) { *os << c.name; }

class Normalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalize, GivesTheForm) {
    const NormalizeCase &c = GetParam();
    Owned<CFStringRef> source = str(c.input);
    // Normalization works on a mutable string, so each case normalizes a mutable copy of the
    // source.
    Owned<CFMutableStringRef> s(CFStringCreateMutableCopy(nullptr, 0, source.get()));
    ASSERT_TRUE(s);
    CFStringNormalize(s.get(), c.form);
    EXPECT_EQ(c.expectedUtf8, utf8Of(s.get()));
}

// The D cases expect precomposed letters decomposed, Hangul syllables split into jamo and
// combining marks put in canonical order. The ligature splits only under KD and KC. Already
// decomposed and plain input must come back unchanged, and a valid surrogate pair passes through.
INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    ::testing::Values(
        NormalizeCase{"PrecomposedToD", {'c', 'a', 'f', 0x00E9}, kCFStringNormalizationFormD,
                      "caf\x65\xCC\x81"},
        NormalizeCase{"DecomposedStaysD", {'e', 0x0301}, kCFStringNormalizationFormD,
                      "\x65\xCC\x81"},
        NormalizeCase{"HangulToJamo", {0xD55C}, kCFStringNormalizationFormD,
                      "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"},
        NormalizeCase{"JamoStayD", {0x1112, 0x1161, 0x11AB}, kCFStringNormalizationFormD,
                      "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"},
        NormalizeCase{"MarksReorderedD", {'a', 0x0301, 0x0316}, kCFStringNormalizationFormD,
                      "a\xCC\x96\xCC\x81"},
        NormalizeCase{"LigatureKeptD", {0xFB01}, kCFStringNormalizationFormD, "\xEF\xAC\x81"},
        NormalizeCase{"LigatureSplitKD", {0xFB01}, kCFStringNormalizationFormKD, "fi"},
        NormalizeCase{"DecomposedToC", {'e', 0x0301}, kCFStringNormalizationFormC, "\xC3\xA9"},
        NormalizeCase{"JamoToC", {0x1112, 0x1161, 0x11AB}, kCFStringNormalizationFormC,
                      "\xED\x95\x9C"},
        NormalizeCase{"LigatureSplitKC", {0xFB01, 'e', 0x0301}, kCFStringNormalizationFormKC,
                      "fi\xC3\xA9"},
        NormalizeCase{"PairOutsideBmpKept", {0xD83D, 0xDE00, 0x00E9}, kCFStringNormalizationFormD,
                      "\xF0\x9F\x98\x80\x65\xCC\x81"},
        NormalizeCase{"Plain", {'a', '.', 't', 'x', 't'}, kCFStringNormalizationFormD, "a.txt"}),
    [](const auto &info) { return std::string(info.param.name); });

// A lone surrogate, or a low unit followed by a high one, is not a pair. It is kept in place while
// the characters on either side are still decomposed.
TEST(NormalizeEdges, LoneSurrogatesStayAndTheTextAroundIsNormalized) {
    const struct {
        Units input;
        Units expected;
    } cases[] = {
        {{0x00E9, 0xD800, 0x00E9}, {'e', 0x0301, 0xD800, 'e', 0x0301}},
        {{0xDC00, 0x00E9}, {0xDC00, 'e', 0x0301}},
        {{0x00E9, 0xD83D}, {'e', 0x0301, 0xD83D}},
        {{0xDE00, 0xD83D}, {0xDE00, 0xD83D}},
    };
    for (const auto &c : cases) {
        Owned<CFStringRef> source = str(c.input);
        Owned<CFMutableStringRef> s(CFStringCreateMutableCopy(nullptr, 0, source.get()));
        CFStringNormalize(s.get(), kCFStringNormalizationFormD);
        EXPECT_EQ(c.expected, unitsOf(s.get()));
    }
}

TEST(NormalizeEdges, TouchesOnlyTheMutableCopy) {
    Owned<CFStringRef> source = str(Units{0x00E9});
    Owned<CFMutableStringRef> copy(CFStringCreateMutableCopy(nullptr, 0, source.get()));
    // The decomposed copy grows from one unit to two while the source keeps its single unit.
    CFStringNormalize(copy.get(), kCFStringNormalizationFormD);
    EXPECT_EQ(2, CFStringGetLength(copy.get()));
    EXPECT_EQ(Units{0x00E9}, unitsOf(source.get()));

    // An immutable string passed in by a cast is left alone.
    CFStringNormalize(const_cast<CFMutableStringRef>(source.get()), kCFStringNormalizationFormD);
    EXPECT_EQ(Units{0x00E9}, unitsOf(source.get()));
}

TEST(NormalizeEdges, UnknownFormChangesNothing) {
    Owned<CFStringRef> source = str(Units{0x00E9});
    Owned<CFMutableStringRef> s(CFStringCreateMutableCopy(nullptr, 0, source.get()));
    // A form value outside the known ones leaves the text as it was.
    CFStringNormalize(s.get(), 7);
    EXPECT_EQ(Units{0x00E9}, unitsOf(s.get()));
}

// The capacity hint of 2 is smaller than the six-unit source, yet the whole text is copied; a
// negative capacity or a null source gives null.
TEST(MutableCopy, NeverCutsTextAndChecksArguments) {
    Owned<CFStringRef> source = str("abcdef");
    Owned<CFMutableStringRef> s(CFStringCreateMutableCopy(nullptr, 2, source.get()));
    ASSERT_TRUE(s);
    EXPECT_EQ("abcdef", utf8Of(s.get()));
    EXPECT_EQ(nullptr, CFStringCreateMutableCopy(nullptr, -1, source.get()));
    EXPECT_EQ(nullptr, CFStringCreateMutableCopy(nullptr, 0, nullptr));
}

// Text is given as UTF-16 units, and bufferSize is the capacity passed to the call, which must
// include room for the terminating NUL.
struct GetCStringCase {
    const char *name;
    Units text;
    CFIndex bufferSize;
    CFStringEncoding encoding;
    std::optional<std::string> expected; // nothing: the call must fail
};

void PrintTo(const GetCStringCase &c, std::ostream *os) { *os << c.name; }

class GetCString : public ::testing::TestWithParam<GetCStringCase> {};

TEST_P(GetCString, WritesTheTextOrFailsWithAnEmptyBuffer) {
    const GetCStringCase &c = GetParam();
    Owned<CFStringRef> s = str(c.text);
    // Pre-filling with '#' makes any byte written beyond bufferSize detectable.
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_LE(c.bufferSize, static_cast<CFIndex>(sizeof buffer));
    Boolean ok = CFStringGetCString(s.get(), buffer, c.bufferSize, c.encoding);
    EXPECT_EQ(c.expected.has_value(), ok != 0);
    if (c.bufferSize > 0) {
        // On failure the call must still leave an empty string in a non-empty buffer, and with a
        // size of zero nothing may be written at all, since the loop below then checks every byte.
        EXPECT_EQ(c.expected.value_or(""), std::string(buffer));
    }
    // Nothing is written past the buffer the caller gave.
    for (std::size_t i = static_cast<std::size_t>(c.bufferSize); i < sizeof buffer; ++i)
        ASSERT_EQ('#', buffer[i]) << i;
}

const Units kHello{'h', 0x00E9, 'l', 'l', 'o'}; // six UTF-8 bytes

// kHello needs six bytes plus the NUL, so 7 succeeds while 6 or 1 fails. Lone surrogates and inner
// NULs have no faithful UTF-8 C string and must fail, and a valid pair becomes four bytes, which a
// size of 5 fits.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetCString,
    ::testing::Values(
        GetCStringCase{"ExactFit", kHello, 7, kCFStringEncodingUTF8, "h\xC3\xA9llo"},
        GetCStringCase{"NoRoomForNul", kHello, 6, kCFStringEncodingUTF8, std::nullopt},
        GetCStringCase{"RoomForNulOnly", kHello, 1, kCFStringEncodingUTF8, std::nullopt},
        GetCStringCase{"ZeroSize", kHello, 0, kCFStringEncodingUTF8, std::nullopt},
        GetCStringCase{"EmptyText", {}, 1, kCFStringEncodingUTF8, ""},
        GetCStringCase{"NotAscii", kHello, 32, kCFStringEncodingASCII, std::nullopt},
        GetCStringCase{"Ascii", {'a', 'b'}, 3, kCFStringEncodingASCII, "ab"},
        GetCStringCase{"LoneHigh", {'a', 0xD800}, 32, kCFStringEncodingUTF8, std::nullopt},
        GetCStringCase{"LoneLow", {0xDC00, 'a'}, 32, kCFStringEncodingUTF8, std::nullopt},
        GetCStringCase{"Pair", {0xD83D, 0xDE00}, 5, kCFStringEncodingUTF8, "\xF0\x9F\x98\x80"},
        GetCStringCase{"InnerNul", {'a', 0, 'b'}, 32, kCFStringEncodingUTF8, std::nullopt},
        GetCStringCase{"UnsupportedEncoding", {'a'}, 32, 0, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Even with a null string, the buffer is cleared to an empty string before the call fails.
TEST(GetCStringArgs, NullStringOrBufferFails) {
    char buffer[4] = "xy";
    EXPECT_FALSE(CFStringGetCString(nullptr, buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_STREQ("", buffer);
    Owned<CFStringRef> s = str("a");
    EXPECT_FALSE(CFStringGetCString(s.get(), nullptr, 4, kCFStringEncodingUTF8));
}

TEST(GetCharacters, CopiesTheRangeAndIgnoresOneOutside) {
    Owned<CFStringRef> s = str("abcd");
    UniChar buffer[4] = {'#', '#', '#', '#'};
    CFStringGetCharacters(s.get(), CFRangeMake(1, 2), buffer);
    EXPECT_EQ((Units{'b', 'c', '#', '#'}), Units(buffer, buffer + 4));

    // (3,2) runs past the end of the four units, (-1,1) and (0,-1) are negative, and (5,0) starts
    // past the end even though it copies nothing. Each must leave the buffer untouched.
    for (CFRange bad : {CFRangeMake(3, 2), CFRangeMake(-1, 1), CFRangeMake(5, 0),
                        CFRangeMake(0, -1)}) {
        UniChar untouched[4] = {'#', '#', '#', '#'};
        CFStringGetCharacters(s.get(), bad, untouched);
        EXPECT_EQ((Units{'#', '#', '#', '#'}), Units(untouched, untouched + 4));
    }
    // For this string the units must be reachable directly, so a null pointer fails the test.
    const UniChar *direct = CFStringGetCharactersPtr(s.get());
    ASSERT_NE(nullptr, direct);
    EXPECT_EQ((Units{'a', 'b', 'c', 'd'}), Units(direct, direct + 4));
}

} // namespace
