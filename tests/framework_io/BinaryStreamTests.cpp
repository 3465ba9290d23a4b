/*
 * Tests the framework's binary stream against files in a scratch folder. Values written through
 * Create are read back through Open, and the exact bytes on disk are checked. Reads past the end
 * give zero or false. Refused creates, missing or nil files, and writes on a read-only, full or
 * closed stream each raise an exception of a set class. Raised turns a thrown framework exception
 * into a reference so that IsIOException can test its class and error number. Each test has its
 * own scratch folder, so no state passes between tests.
 */
#include "support/ScratchFolder.h"

#include "BinaryStream.h"
#include "FolderItem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <functional>

namespace fwtest {

using testsupport::ReadFile;
using testsupport::ScratchFolder;

namespace {

using fw::BinaryStream;

// Each test keeps the returned Ref alive across any .get() it passes on, either in a variable or
// within the same full expression.
fw::Ref<fw::FolderItem> Item(std::string const& path) { return fw::New<fw::FolderItem>(path); }

// Runs `f` and returns the framework exception it raised (nil if none).
fw::Ref<fw::RuntimeException> Raised(std::function<void()> const& f)
{
    // Only fw::Exception is caught. Any other throw leaves Raised and fails the test through
    // gtest.
    try {
        f();
    } catch (fw::Exception const& e) {
        return e.ref();
    }
    return nullptr;
}

bool IsIOException(fw::Ref<fw::RuntimeException> const& e, int32_t errorNumber = -1)
{
    // A negative errorNumber, the default, accepts an IOException with any error number. A nil
    // reference never counts as an IOException.
    return e && e->classInfo().isA(fw::IOException::Class()) && (errorNumber < 0 || e->ErrorNumber() == errorNumber);
}

class BinaryStreamTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
};

TEST_F(BinaryStreamTest, ValuesSurviveARoundTrip)
{
    auto file = Item(scratch / "settings");
    // Covers zero, both signs, a value whose two bytes differ, and the extremes -32768 and 32767,
    // where sign handling shows.
    int16_t const numbers[] = {0, 1, -1, 0x1234, INT16_MIN, INT16_MAX};
    {
        auto out = BinaryStream::Create(file.get(), false);
        for (int16_t n : numbers)
            out->WriteInt16(n);
        out->WriteBoolean(true);
        out->WriteBoolean(false);
        // Closed inside the block so that the Open below reads the complete file.
        out->Close();
    }
    auto in = BinaryStream::Open(file.get(), false);
    for (int16_t n : numbers)
        EXPECT_EQ(in->ReadInt16(), n);
    EXPECT_TRUE(in->ReadBoolean());
    EXPECT_FALSE(in->ReadBoolean());
    // The file holds 14 bytes: 12 for the six numbers and 2 for the booleans. This read therefore
    // finds nothing and gives false instead of raising.
    EXPECT_FALSE(in->ReadBoolean()); // past the end
}

TEST_F(BinaryStreamTest, NumbersAreBigEndianAndBooleansOneByte)
{
    auto file = Item(scratch / "settings");
    auto out = BinaryStream::Create(file.get(), false);
    out->WriteInt16(0x1234);
    out->WriteInt16(-2);
    out->WriteBoolean(true);
    out->WriteBoolean(false);
    out->Write(fw::String(std::string_view("a\0b", 3)));
    out->Close();
    // 0x1234 is written high byte first as 12 34, and -2 in two's complement is FF FE. True and
    // false are 01 and 00. Write adds the string's 3 bytes, embedded NUL included, with no length
    // or terminator, for 9 bytes in all.
    EXPECT_EQ(ReadFile(file->path()), std::string("\x12\x34\xFF\xFE\x01\x00" "a\0b", 9));
}

TEST_F(BinaryStreamTest, AnyNonZeroByteReadsTrue)
{
    // One zero byte, then four non-zero bytes from 01 to FF, including 80, which is negative as a
    // signed char.
    auto file = Item(scratch.write("flags", std::string("\x00\x01\x02\x80\xFF", 5)));
    auto in = BinaryStream::Open(file.get(), false);
    EXPECT_FALSE(in->ReadBoolean());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(in->ReadBoolean()) << i;
}

TEST_F(BinaryStreamTest, ReadPastTheEndReadsZeroForWhatIsMissing)
{
    // A settings file cut short in the middle of a number, as a full disk
    // leaves it: it must read as values, never fail every run.
    auto file = Item(scratch.write("short", "\x01\x02\x03"));
    auto in = BinaryStream::Open(file.get(), false);
    // Bytes 01 02 give 0x0102. The lone 03 becomes a high byte with its missing low byte read as
    // zero, giving 0x0300. After that every read gives zero or false.
    EXPECT_EQ(in->ReadInt16(), 0x0102);
    EXPECT_EQ(in->ReadInt16(), 0x0300);
    EXPECT_FALSE(in->ReadBoolean());
    EXPECT_EQ(in->ReadInt16(), 0);
}

TEST_F(BinaryStreamTest, CreateWithoutOverwriteRefusesAnExistingFile)
{
    auto file = Item(scratch.write("settings", "keep"));
    // The refusal carries EEXIST, and the existing content is left as it was.
    EXPECT_TRUE(IsIOException(Raised([&] { BinaryStream::Create(file.get(), false); }), EEXIST));
    EXPECT_EQ(ReadFile(file->path()), "keep");
}

TEST_F(BinaryStreamTest, CreateWithOverwriteStartsAnEmptyFile)
{
    auto file = Item(scratch.write("settings", "old content"));
    auto out = BinaryStream::Create(file.get(), true);
    out->WriteInt16(7);
    out->Close();
    // Overwrite truncates: "old content" is gone and only the two bytes of 7 remain.
    EXPECT_EQ(ReadFile(file->path()), std::string("\x00\x07", 2));
}

TEST_F(BinaryStreamTest, CreateDoesNotWriteThroughALink)
{
    scratch.write("target", "keep");
    ASSERT_EQ(::symlink((scratch / "target").c_str(), (scratch / "link").c_str()), 0);
    // Both modes raise, so not even overwrite replaces the link or writes through it.
    for (bool overwrite : {false, true})
        EXPECT_TRUE(IsIOException(Raised([&] { BinaryStream::Create(Item(scratch / "link").get(), overwrite); })))
            << overwrite;
    EXPECT_EQ(ReadFile(scratch / "target"), "keep");
}

TEST_F(BinaryStreamTest, OpenOfAMissingFileRaisesWithTheErrno)
{
    for (bool readWrite : {false, true})
        EXPECT_TRUE(IsIOException(Raised([&] { BinaryStream::Open(Item(scratch / "missing").get(), readWrite); }),
                                  ENOENT))
            << readWrite;
}

TEST_F(BinaryStreamTest, NilFileRaisesNilObjectException)
{
    for (auto const& f : std::vector<std::function<void()>>{[] { BinaryStream::Create(nullptr, true); },
                                                            [] { BinaryStream::Open(nullptr, false); }}) {
        auto e = Raised(f);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->classInfo().isA(fw::NilObjectException::Class()));
    }
}

TEST_F(BinaryStreamTest, ReadOnlyStreamRefusesWrites)
{
    auto file = Item(scratch.write("settings", "ab"));
    auto in = BinaryStream::Open(file.get(), false);
    // A stream opened with readWrite false raises on the write and leaves the file's two bytes
    // unchanged.
    EXPECT_TRUE(IsIOException(Raised([&] { in->WriteInt16(1); })));
    EXPECT_EQ(ReadFile(file->path()), "ab");
}

TEST_F(BinaryStreamTest, FailedWriteRaisesAtTheWrite)
{
    // Every write to /dev/full fails with ENOSPC.
    auto out = BinaryStream::Open(Item("/dev/full").get(), true);
    // The failure shows at the write itself, not later at Close. A single one-byte write is
    // enough.
    EXPECT_TRUE(IsIOException(Raised([&] { out->WriteBoolean(true); }), ENOSPC));
    EXPECT_TRUE(IsIOException(Raised([&] { out->Write(fw::String("settings")); }), ENOSPC));
    out->Close();
}

TEST_F(BinaryStreamTest, ReadAndWriteMixOnOneStream)
{
    auto file = Item(scratch.write("settings", std::string("\x00\x01\x00\x02\x00\x03", 6)));
    auto s = BinaryStream::Open(file.get(), true);
    EXPECT_EQ(s->ReadInt16(), 1);
    // After one read the position is byte 2, so this write covers bytes 2 and 3. The next read
    // starts at byte 4.
    s->WriteInt16(0x2222); // replaces the second number
    EXPECT_EQ(s->ReadInt16(), 3);
    s->Close();
    EXPECT_EQ(ReadFile(file->path()), std::string("\x00\x01\x22\x22\x00\x03", 6));
}

TEST_F(BinaryStreamTest, UseAfterCloseRaisesAndCloseIsQuiet)
{
    auto file = Item(scratch / "settings");
    auto s = BinaryStream::Create(file.get(), false);
    s->Close();
    // A second Close raises nothing, but every read or write after the first Close raises an
    // IOException.
    EXPECT_NO_THROW(s->Close());
    EXPECT_TRUE(IsIOException(Raised([&] { s->WriteInt16(1); })));
    EXPECT_TRUE(IsIOException(Raised([&] { s->ReadInt16(); })));
    EXPECT_TRUE(IsIOException(Raised([&] { s->Write(fw::String("x")); })));
}

}
}
