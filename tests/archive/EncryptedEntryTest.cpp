// Entries encrypted with Info-ZIP's zip -P, read with the password forms of
// OpenCurrentFile.
#include "Support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace archive_test;
using tarnholt::UnZipDWK;

namespace {

std::string const kPlain = Repeat("secret text ", 300);
std::string const kNote = Repeat("a stored note. ", 70);
std::string const kOpen = "not encrypted\n";

class archive_Encrypted : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LoadArchiveBundle();
        folder_ = std::make_unique<ScratchFolder>();
        WriteFile(*folder_ / "plain.txt", kPlain);
        WriteFile(*folder_ / "big.bin", BigData());
        WriteFile(*folder_ / "note.txt", kNote);
        WriteFile(*folder_ / "open.txt", kOpen);
        auto zip = [](std::vector<std::string> args) {
            args.insert(args.begin(), {"zip", "-q"});
            ASSERT_EQ(0, RunTool(args, folder_->path()));
        };
        zip({"-P", "secret", "enc.zip", "plain.txt", "big.bin"});
        zip({"-0", "-P", "secret", "enc.zip", "note.txt"});
        zip({"enc.zip", "open.txt"});
        zip({"-0", "-P", "secret", "note.zip", "note.txt"});
        WriteFile(*folder_ / "clear.txt", kPlain);
        zip({"forged.zip", "clear.txt"});
        zip({"-P", "secret", "forged.zip", "plain.txt"});
    }
    static void TearDownTestSuite() { folder_.reset(); }

    void SetUp() override
    {
        archive_ = OpenArchive(*folder_ / "enc.zip");
        ASSERT_NE(0, archive_->Handle());
    }

    static std::unique_ptr<ScratchFolder> folder_;
    fw::Ref<UnZipDWK> archive_;
};

std::unique_ptr<ScratchFolder> archive_Encrypted::folder_;

struct Secret {
    char const* title;
    char const* entry;
    std::string data;
    int32_t method;
    bool byref; // the four-argument form
};
void PrintTo(Secret const& c, std::ostream* os) { *os << c.title; }

class archive_RightPassword : public archive_Encrypted, public testing::WithParamInterface<Secret> {};

TEST_P(archive_RightPassword, ReadsTheEntryWhole)
{
    Secret const& c = GetParam();
    // The 1 makes the search compare bytes exactly, as the name tests show for CaseSensitive 1.
    archive_->LocateFile(fw::String(c.entry), 1);
    fw::Ref<tarnholt::UnZipFileInfoDWK> info = archive_->FileInfo();
    ASSERT_TRUE(info);
    // Bit 0 of the general-purpose flag is the zip format's mark for an encrypted entry, so this
    // guards against a fixture built without the password.
    ASSERT_EQ(1, info->Flag() & 1) << "the entry should be encrypted";

    // Starting both at 99 shows that the four-argument form really writes method and level back,
    // since no real answer is 99.
    int32_t method = 99;
    int32_t level = 99;
    if (c.byref)
        archive_->OpenCurrentFile(method, level, false, fw::String("secret"));
    else
        archive_->OpenCurrentFile(fw::String("secret"));
    ASSERT_EQ(0, archive_->Lasterror());
    if (c.byref) {
        EXPECT_EQ(c.method, method);
        EXPECT_EQ(6, level); // minizip's answer when the flags name no level
    }
    std::string const data = ReadAll(*archive_, 1000);
    // EXPECT_TRUE rather than EXPECT_EQ keeps a mismatch from printing thousands of bytes; only
    // the size read is shown.
    EXPECT_TRUE(data == c.data) << data.size() << " bytes read";
    // Position counts the uncompressed bytes delivered so far, so after the whole entry it equals
    // its length (3600 for kPlain), and EOF_ turns 1 only then.
    EXPECT_EQ(static_cast<int32_t>(c.data.size()), archive_->Position());
    EXPECT_EQ(1, archive_->EOF_());
    archive_->CloseCurrentFile();
    EXPECT_EQ(0, archive_->Lasterror());
}

// Method 8 is deflate and 0 is stored, as MethodDeflated and MethodNone declare; note.txt was
// zipped with -0, so it keeps method 0 even though it is encrypted.
INSTANTIATE_TEST_SUITE_P(archive, archive_RightPassword,
                         testing::Values(Secret{"Deflated", "plain.txt", kPlain, 8, false},
                                         Secret{"DeflatedByref", "plain.txt", kPlain, 8, true},
                                         Secret{"Stored", "note.txt", kNote, 0, false},
                                         Secret{"StoredByref", "note.txt", kNote, 0, true},
                                         Secret{"Large", "big.bin", BigData(), 8, false}),
                         [](testing::TestParamInfo<Secret> const& info) { return std::string(info.param.title); });

struct WrongPassword {
    char const* title;
    char const* entry;
    std::string data;
    bool nilPassword;
};
void PrintTo(WrongPassword const& c, std::ostream* os) { *os << c.title; }

class archive_WrongPassword : public archive_Encrypted, public testing::WithParamInterface<WrongPassword> {};

// The encryption header rejects a wrong password almost always; should its
// one check byte match by chance, the data still cannot come out right.
TEST_P(archive_WrongPassword, NeverDeliversTheData)
{
    WrongPassword const& c = GetParam();
    // "Secret" differs from the real password only in its first letter's case, so the comparison
    // must not fold case; the nil case gives the same failure as a wrong password.
    fw::String const password = c.nilPassword ? fw::String() : fw::String("Secret");
    EntryRead const r = ReadEntry(*archive_, c.entry, [&](UnZipDWK& a) { a.OpenCurrentFile(password); });
    // Only a fully successful read is forbidden: an open that passes by chance must still end in
    // wrong data or a failed close.
    EXPECT_FALSE(r.openStatus == 0 && r.data == c.data && r.closeStatus == 0);
    if (r.openStatus != 0) {
        // -105 is UnzipCRCError in the class's constants, the status a rejected password gives,
        // and a rejected open delivers no bytes.
        EXPECT_EQ(-105, r.openStatus);
        EXPECT_TRUE(r.data.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(archive, archive_WrongPassword,
                         testing::Values(WrongPassword{"Deflated", "plain.txt", kPlain, false},
                                         WrongPassword{"Stored", "note.txt", kNote, false},
                                         WrongPassword{"NilIsTheEmptyPassword", "plain.txt", kPlain, true}),
                         [](testing::TestParamInfo<WrongPassword> const& info) {
                             return std::string(info.param.title);
                         });

TEST_F(archive_Encrypted, ReadsALargeEntryInFixedChunks)
{
    archive_->LocateFile(fw::String("big.bin"), 1);
    archive_->OpenCurrentFile(fw::String("secret"));
    ASSERT_EQ(0, archive_->Lasterror());
    ExpectBigDataInChunks(*archive_);
}

// With raw true and a password, the decryption still happens but the inflate does not, so
// RawInflate of the result must give kPlain and method still reports 8.
TEST_F(archive_Encrypted, RawWithPasswordGivesTheDecryptedCompressedBytes)
{
    int32_t method = 99;
    int32_t level = 99;
    EntryRead const r = ReadEntry(*archive_, "plain.txt", [&](UnZipDWK& a) {
        a.OpenCurrentFile(method, level, true, fw::String("secret"));
    });
    EXPECT_EQ(0, r.openStatus);
    EXPECT_EQ(8, method);
    EXPECT_TRUE(RawInflate(r.data) == kPlain);
    EXPECT_EQ(1, r.eof);
    EXPECT_EQ(0, r.closeStatus);
}

// Giving a password for an entry that has no encryption is ignored; the bytes come out as stored.
TEST_F(archive_Encrypted, PasswordFormsReadUnencryptedEntriesAsTheyAre)
{
    EntryRead const r
        = ReadEntry(*archive_, "open.txt", [](UnZipDWK& a) { a.OpenCurrentFile(fw::String("secret")); });
    EXPECT_EQ(0, r.openStatus);
    EXPECT_EQ(kOpen, r.data);
    EXPECT_EQ(0, r.closeStatus);
}

// note.zip holds only the stored, encrypted note, so its first local header is note.txt's and the
// ciphertext maps one to one onto the 1050 bytes of kNote.
TEST_F(archive_Encrypted, ChangedCiphertextFailsTheCrcTest)
{
    auto path = *folder_ / "note.zip";
    std::string bytes = ReadFile(path);
    ASSERT_EQ(0, bytes.compare(0, 4, "PK\x03\x04"));
    // Reads a 16-bit little-endian field, as every zip header field is.
    auto word = [&](size_t at) { return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8; };
    // The local header is 30 fixed bytes, then the name (length at 26) and the extra field (length
    // at 28); for "note.txt" with e extra bytes the data starts at 30 + 8 + e + 12 = 50 + e.
    size_t const data = 30 + word(26) + word(28) + 12; // past the encryption header
    // Flipping one bit leaves the encryption header untouched, so the open succeeds; the decrypted
    // bytes differ from this point on, the length stays 1050 and the close reports the CRC error.
    bytes[data + 100] = static_cast<char>(bytes[data + 100] ^ 0x01);
    auto damaged = *folder_ / "damaged.zip";
    WriteFile(damaged, bytes);

    fw::Ref<UnZipDWK> archive = OpenArchive(damaged);
    ASSERT_NE(0, archive->Handle());
    EntryRead const r = ReadEntry(*archive, "note.txt", [](UnZipDWK& a) { a.OpenCurrentFile(fw::String("secret")); });
    EXPECT_EQ(0, r.openStatus);
    EXPECT_EQ(kNote.size(), r.data.size());
    EXPECT_NE(kNote, r.data);
    EXPECT_EQ(1, r.eof);
    EXPECT_EQ(-105, r.closeStatus);
}

// Opening a second entry while plain.txt is open and 100 bytes in ends the first; the new entry
// then reads whole from its start.
TEST_F(archive_Encrypted, OpeningAnotherEntryEndsTheDecryptedOne)
{
    archive_->LocateFile(fw::String("plain.txt"), 1);
    archive_->OpenCurrentFile(fw::String("secret"));
    ASSERT_EQ(0, archive_->Lasterror());
    EXPECT_EQ(kPlain.substr(0, 100), archive_->ReadCurrentFile(100).str());

    EntryRead const r = ReadEntry(*archive_, "open.txt", [](UnZipDWK& a) { a.OpenCurrentFile(); });
    EXPECT_EQ(0, r.openStatus);
    EXPECT_EQ(kOpen, r.data);
    EXPECT_EQ(1, r.eof);
    EXPECT_EQ(0, r.closeStatus);
}

// A failed open must not disturb the entry already open: the read resumes at byte 100 and delivers
// the remaining 3500.
TEST_F(archive_Encrypted, AFailedOpenKeepsTheDecryptedEntryOpen)
{
    archive_->LocateFile(fw::String("plain.txt"), 1);
    archive_->OpenCurrentFile(fw::String("secret"));
    ASSERT_EQ(0, archive_->Lasterror());
    EXPECT_EQ(kPlain.substr(0, 100), archive_->ReadCurrentFile(100).str());

    // Without a current entry there is nothing to open; the open entry stays.
    archive_->setOffset(1);
    ASSERT_TRUE(archive_->FileName().isNil());
    archive_->OpenCurrentFile();
    // -102 is UnzipParameterError: with no current entry there is nothing to open.
    EXPECT_EQ(-102, archive_->Lasterror());
    EXPECT_EQ(100, archive_->Position());
    EXPECT_EQ(kPlain.substr(100), ReadAll(*archive_));
    archive_->CloseCurrentFile();
    EXPECT_EQ(0, archive_->Lasterror());
}

// After Close the entry cannot be read: Position reports -102 instead of a count and a read gives
// nil.
TEST_F(archive_Encrypted, ClosingTheArchiveEndsTheDecryptedEntry)
{
    archive_->LocateFile(fw::String("plain.txt"), 1);
    archive_->OpenCurrentFile(fw::String("secret"));
    ASSERT_EQ(0, archive_->Lasterror());
    archive_->Close();
    EXPECT_EQ(0, archive_->Lasterror());
    EXPECT_EQ(-102, archive_->Position());
    EXPECT_TRUE(archive_->ReadCurrentFile(10).isNil());
}

// Sets the uncompressed size that an entry's directory record (at 24) and,
// when it carries sizes, its local header (at 22) declare.
void declareSize(std::string& bytes, std::string const& name, uint32_t size)
{
    // The local header keeps its uncompressed size at 22 and its name at 30; the directory record
    // keeps them at 24 and 46, which is why the name offset is picked from the signature's third
    // byte.
    for (auto [signature, at] : {std::pair{std::string("PK\x03\x04", 4), 22}, std::pair{std::string("PK\x01\x02", 4), 24}}) {
        size_t pos = 0;
        while ((pos = bytes.find(signature, pos)) != std::string::npos) {
            size_t const nameAt = pos + (signature[2] == '\x03' ? 30 : 46);
            // A local header whose size field is all zeros keeps its sizes elsewhere, so it is
            // left alone and only the directory record is changed.
            bool const carriesSizes = bytes.compare(pos + at, 4, std::string(4, '\0')) != 0;
            if (bytes.compare(nameAt, name.size(), name) == 0 && carriesSizes)
                for (int i = 0; i < 4; ++i)
                    bytes[pos + at + i] = static_cast<char>(size >> (8 * i));
            // Moves past this signature so the next find starts after it.
            pos += 4;
        }
    }
}

struct Forged {
    char const* title;
    char const* entry;
    // Which open form the case uses; the byref form needs variables to write method and level
    // into.
    std::function<void(UnZipDWK&)> open;
};
void PrintTo(Forged const& c, std::ostream* os) { *os << c.title; }

class archive_ForgedSize : public archive_Encrypted, public testing::WithParamInterface<Forged> {};

// A deflated entry whose data inflates past the size it declares gives that
// size and no more, encrypted or not, and the close finds the CRC wrong.
TEST_P(archive_ForgedSize, DeliversTheDeclaredSizeAndFailsTheCrcTest)
{
    Forged const& c = GetParam();
    std::string bytes = ReadFile(*folder_ / "forged.zip");
    // The data still inflates to all 3600 bytes of kPlain, but the headers now declare 100.
    declareSize(bytes, c.entry, 100);
    auto forged = *folder_ / "forged-100.zip";
    WriteFile(forged, bytes);

    fw::Ref<UnZipDWK> archive = OpenArchive(forged);
    ASSERT_NE(0, archive->Handle());
    archive->LocateFile(fw::String(c.entry), 1);
    // FileInfo reports the forged directory value, which proves declareSize found the record.
    ASSERT_EQ(100, archive->FileInfo()->UncompressedSize());
    c.open(*archive);
    ASSERT_EQ(0, archive->Lasterror());
    // A first read of 60 bytes leaves 40 of the declared 100, so EOF_ is still 0.
    EXPECT_EQ(kPlain.substr(0, 60), archive->ReadCurrentFile(60).str());
    EXPECT_EQ(0, archive->EOF_());
    // Asking for 1000 gives only the 40 that remain of the declared size, though more data would
    // inflate.
    EXPECT_EQ(kPlain.substr(60, 40), archive->ReadCurrentFile(1000).str());
    EXPECT_EQ(100, archive->Position());
    EXPECT_EQ(1, archive->EOF_());
    // Past the declared end a read gives nil and Position stays at 100.
    EXPECT_TRUE(archive->ReadCurrentFile(1000).isNil());
    EXPECT_EQ(100, archive->Position());
    archive->CloseCurrentFile();
    // The stored CRC covers all 3600 bytes, not the 100 delivered, so the close reports -105.
    EXPECT_EQ(-105, archive->Lasterror());
}

INSTANTIATE_TEST_SUITE_P(
    archive, archive_ForgedSize,
    testing::Values(Forged{"NotEncrypted", "clear.txt", [](UnZipDWK& a) { a.OpenCurrentFile(); }},
                    Forged{"Encrypted", "plain.txt", [](UnZipDWK& a) { a.OpenCurrentFile(fw::String("secret")); }},
                    Forged{"EncryptedByref", "plain.txt",
                           [](UnZipDWK& a) {
                               // The byref form writes back through references, so it needs
                               // variables even though this test does not read them.
                               int32_t method = 0;
                               int32_t level = 0;
                               a.OpenCurrentFile(method, level, false, fw::String("secret"));
                           }}),
    [](testing::TestParamInfo<Forged> const& info) { return std::string(info.param.title); });

}
