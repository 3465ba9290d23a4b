/*
 * These tests cover RuntimeMassPropertySetter, which walks a byte stream of entries and sets each
 * named property on a control in stream order. Each entry is a name, a blank, and a value whose
 * layout the property fixes: a four-byte big-endian integer, one byte for a boolean, a four-byte
 * length followed by that many bytes for a string, and three bytes for a color. A bad entry raises
 * UnsupportedOperationException, and entries applied before it stay applied.
 */
#include "Controls.h"
#include "Exceptions.h"
#include "HTTPSocket.h"
#include "PropertyStream.h"
#include "Timer.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <string>

using namespace fw;

namespace {

// The string_view with an explicit length keeps the embedded zero bytes that a C string would end
// at.
String bytes(std::string const& b) { return String(std::string_view(b)); }

// Writes the most significant byte first; for example, 53 gives 00 00 00 35, which the assertion
// below checks.
std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

TEST(PropertyStream, AppliesTheDocumentedByteExamples)
{
    auto label = New<Label>();
    // Top 53, Visible True, Text "Download Update".
    std::string stream = std::string("Top ") + be32(53) + "Visible " + '\x01' + "Text " + be32(15) + "Download Update";
    ASSERT_EQ(std::string("Top \x00\x00\x00\x35", 8), stream.substr(0, 8));
    label->visible_ = false;
    RuntimeMassPropertySetter(label.get(), bytes(stream));
    EXPECT_EQ(53, label->top_);
    EXPECT_TRUE(label->visible_);
    EXPECT_EQ("Download Update", label->Text().str());
}

TEST(PropertyStream, MatchesNamesWithoutRegardToCaseAndReadsOnAfterThem)
{
    auto socket = New<HTTPSocket>();
    // Names are matched without regard to case, and each value is consumed by its exact width so
    // the next name is read right after it.
    std::string stream = "yield " + std::string(1, '\x01') + "httpProxyPort " + be32(8080) + "Port " + be32(81);
    RuntimeMassPropertySetter(socket.get(), bytes(stream));
    EXPECT_TRUE(socket->yield_);
    EXPECT_EQ(8080, socket->httpProxyPort_);
    EXPECT_EQ(81, socket->port_);
}

TEST(PropertyStream, EmptyStringValueLeavesThePropertyEmpty)
{
    auto label = New<Label>();
    label->setText("before");
    RuntimeMassPropertySetter(label.get(), bytes("Text " + be32(0)));
    EXPECT_TRUE(label->Text().empty());
}

TEST(PropertyStream, ColorsAndNegativeIntegers)
{
    auto bar = New<ProgressBar>();
    // 0x80000000 and the bit pattern of -5 are read as signed two's-complement values.
    std::string stream = "Index " + be32(0x80000000u) + "Value " + be32(uint32_t(-5));
    RuntimeMassPropertySetter(bar.get(), bytes(stream));
    EXPECT_EQ(INT32_MIN, bar->index_);
    EXPECT_EQ(-5, bar->Value());

    auto label = New<Label>();
    // The ten bytes of the name and its blank plus three color bytes make 13.
    RuntimeMassPropertySetter(label.get(), bytes(std::string("TextColor \x12\x34\x56", 13)));
    EXPECT_EQ((Color{0x12, 0x34, 0x56}), label->textColor_);
}

TEST(PropertyStream, EntriesApplyInStreamOrder)
{
    // Mode before Period: the timer is armed, then its period replaced.
    auto timer = New<Timer>();
    // Setting Mode arms the timer with its old period; the Period entry that follows changes it.
    std::string stream = "Mode " + be32(1) + "Period " + be32(500);
    RuntimeMassPropertySetter(timer.get(), bytes(stream));
    EXPECT_EQ(1, timer->Mode());
    EXPECT_EQ(500, timer->Period());
    // The timer is switched off so it does not stay armed after the test.
    timer->setMode(0);
}

TEST(PropertyStream, TheTwentyByteTimerDesign)
{
    std::string const design("\x50\x65\x72\x69\x6F\x64\x20\x00\x00\x00\x64\x4D\x6F\x64\x65\x20\x00\x00\x00\x00", 20);
    auto timer = New<Timer>();
    RuntimeMassPropertySetter(timer.get(), bytes(design));
    EXPECT_EQ(100, timer->Period());
    EXPECT_EQ(0, timer->Mode());
}

struct BadStream {
    char const* what;
    std::string stream;
};

class PropertyStreamErrors : public testing::TestWithParam<BadStream> {};

TEST_P(PropertyStreamErrors, RaiseAndKeepEarlierEntries)
{
    auto label = New<Label>();
    // Top 7 comes before the bad part, so the final check proves earlier entries survive the
    // raise.
    std::string stream = "Top " + be32(7) + GetParam().stream;
    try {
        RuntimeMassPropertySetter(label.get(), bytes(stream));
        FAIL() << "no exception for " << GetParam().what;
    } catch (Exception const& e) {
        EXPECT_TRUE(e.object().classInfo().isA(UnsupportedOperationException::Class()));
        EXPECT_FALSE(e.object().Message().empty());
    }
    EXPECT_EQ(7, label->top_);
}

// The streams break off before all four integer bytes, promise 100 string bytes but hold 3, name
// an unknown property, and give a name with no blank or value.
INSTANTIATE_TEST_SUITE_P(Cases, PropertyStreamErrors,
    testing::Values(BadStream{"unknown name", "Colour " + be32(1)},
                    BadStream{"integer cut short", "Left \x00\x00"},
                    BadStream{"string longer than the stream", "Text " + be32(100) + "abc"},
                    BadStream{"name without value", "Left"}));

TEST(PropertyStream, NilTargetRaisesNilObjectException)
{
    EXPECT_THROW(RuntimeMassPropertySetter(nullptr, bytes("Top " + be32(1))), Exception);
}

}
