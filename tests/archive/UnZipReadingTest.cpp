// Reading archives with UnZipDWK: walking, reading entries, directory data,
// positions, comments and extra fields.
#include "Support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace archive_test;
using tarnholt::UnZipDWK;

namespace {

// kStored and kDeflated must match, byte for byte, what the script writes into stored.txt and
// deflated.txt, because the read tests compare against them.
std::string const kStored = "stored bytes\n";
std::string const kDeflated = Repeat("deflate me ", 500);
// The explicit length 8 keeps the zero byte inside the literal, which would otherwise end the
// string early; these are the bytes passed as the script's extra argument and compared with the
// local extra field read back.
std::string const kExtra = std::string("\x99\x99\x04\x00" "abcd", 8);

// Every entry dated 14 March 2015, 10:20:30.
std::string const kMakeSample = std::string(R"(
import sys, zipfile
big = )") + kPythonBigData + R"(
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.comment = b'archive comment'
    def add(name, data, method, comment=b'', extra=b''):
        info = zipfile.ZipInfo(name, date_time=(2015, 3, 14, 10, 20, 30))
        info.compress_type = method
        info.comment = comment
        info.extra = extra
        z.writestr(info, data)
    add('stored.txt', b'stored bytes\n', zipfile.ZIP_STORED)
    add('deflated.txt', b'deflate me ' * 500, zipfile.ZIP_DEFLATED, b'entry comment', b'\x99\x99\x04\x00abcd')
    add('empty.txt', b'', zipfile.ZIP_STORED)
    add('folder/', b'', zipfile.ZIP_STORED)
    add('big.bin', big, zipfile.ZIP_DEFLATED)
)";

// The sample archive is built once for the suite by the Python script, and a one-entry archive by
// the zip tool; each test then opens its own UnZipDWK on sample.zip, so a current entry or status
// set in one test never reaches another.
class archive_Reading : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // This runs before any archive object is made, because every later step here uses the
        // tarnholt classes.
        LoadArchiveBundle();
        folder_ = std::make_unique<ScratchFolder>();
        // The script takes the output path as its only argument; a non-zero exit status stops the
        // suite's setup.
        ASSERT_EQ(0, Python(kMakeSample, {sample().string()}));
        WriteFile(*folder_ / "one.txt", "one");
        // This archive has no comment, for GivesNoCommentWhereThereIsNone; it is run inside the
        // scratch folder so the entry is stored under the bare name one.txt.
        ASSERT_EQ(0, RunTool({"zip", "-q", "nocomment.zip", "one.txt"}, folder_->path()));
    }
    static void TearDownTestSuite() { folder_.reset(); }

    static std::filesystem::path sample() { return *folder_ / "sample.zip"; }

    // A Handle of 0 means the open failed, and every test below needs an open archive.
    void SetUp() override
    {
        archive_ = OpenArchive(sample());
        ASSERT_NE(0, archive_->Handle());
    }

    // Makes the named entry current and stops the test, printing the name, if Lasterror is not 0
    // afterwards.
    void locate(std::string const& name)
    {
        archive_->LocateFile(fw::String(name), 1);
        ASSERT_EQ(0, archive_->Lasterror()) << name;
    }

    // Static, so the archives made once in SetUpTestSuite are shared by every test of this fixture
    // and of the parameterised fixtures derived from it.
    static std::unique_ptr<ScratchFolder> folder_;
    fw::Ref<UnZipDWK> archive_;
};

std::unique_ptr<ScratchFolder> archive_Reading::folder_;

TEST_F(archive_Reading, WalksEveryEntryInDirectoryOrder)
{
    // Five entries, as the script adds them, with the folder entry counted as one.
    EXPECT_EQ(5, archive_->Count());
    EXPECT_EQ(0, archive_->Lasterror());
    // The constructor makes the first entry current.
    EXPECT_EQ("stored.txt", archive_->FileName().str());
    // The expected list is the order the script added the entries, which is the order of the
    // central directory.
    EXPECT_EQ((std::vector<std::string>{"stored.txt", "deflated.txt", "empty.txt", "folder/", "big.bin"}),
              EntryNames(*archive_));
    // -100 is what remains in Lasterror once the walk steps past the last entry.
    EXPECT_EQ(-100, archive_->Lasterror());
    // The last entry stays current.
    EXPECT_EQ("big.bin", archive_->FileName().str());
    // Stepping again when already past the end keeps -100.
    archive_->GoToNextFile();
    EXPECT_EQ(-100, archive_->Lasterror());
}

struct Content {
    char const* name;
    std::string data;
};
// gtest prints a parameter through this overload, so failures are labelled with the entry name
// instead of raw bytes.
void PrintTo(Content const& c, std::ostream* os) { *os << c.name; }

class archive_EntryContents : public archive_Reading, public testing::WithParamInterface<Content> {};

TEST_P(archive_EntryContents, ReadWholeWithAGoodCrc)
{
    // ReadEntry's result holds the open status, the bytes read, EOF_ after reading and the close
    // status; a close status of 0 after reading to the end stands for a good CRC here.
    EntryRead const r = ReadEntry(*archive_, GetParam().name, [](UnZipDWK& a) { a.OpenCurrentFile(); });
    EXPECT_EQ(0, r.openStatus);
    // EXPECT_TRUE on == keeps a large body out of the failure message; only the number of bytes
    // read is printed.
    EXPECT_TRUE(r.data == GetParam().data) << r.data.size() << " bytes read";
    EXPECT_EQ(1, r.eof);
    EXPECT_EQ(0, r.closeStatus);
}

// empty.txt and folder/ cover zero-length entries; big.bin must read back as BigData(), the same
// bytes the script got from kPythonBigData.
INSTANTIATE_TEST_SUITE_P(archive, archive_EntryContents,
                         testing::Values(Content{"stored.txt", kStored}, Content{"deflated.txt", kDeflated},
                                         Content{"empty.txt", ""}, Content{"folder/", ""},
                                         Content{"big.bin", BigData()}));

TEST_F(archive_Reading, ReadsALargeEntryInFixedChunks)
{
    locate("big.bin");
    archive_->OpenCurrentFile();
    ASSERT_EQ(0, archive_->Lasterror());
    // Position counts uncompressed bytes read, so it is 0 straight after opening, and EOF_ is 0
    // because nothing has been read.
    EXPECT_EQ(0, archive_->Position());
    EXPECT_EQ(0, archive_->EOF_());

    ExpectBigDataInChunks(*archive_);
}

TEST_F(archive_Reading, ReadsNothingForSizesBelowOneOrWithoutAnOpenEntry)
{
    // 77 is a marker: the read below is refused, and the check afterwards shows that the refusal
    // leaves Lasterror as it was.
    archive_->setLasterror(77);
    // No entry has been opened yet, so the read gives nil.
    EXPECT_TRUE(archive_->ReadCurrentFile(10).isNil());
    EXPECT_EQ(77, archive_->Lasterror());

    locate("stored.txt");
    archive_->OpenCurrentFile();
    archive_->setLasterror(77);
    // Sizes 0 and -1 both give nil without consuming anything: Position stays 0, and the next read
    // still returns all of kStored.
    EXPECT_TRUE(archive_->ReadCurrentFile(0).isNil());
    EXPECT_TRUE(archive_->ReadCurrentFile(-1).isNil());
    EXPECT_EQ(77, archive_->Lasterror());
    EXPECT_EQ(0, archive_->Position());
    // 1000 is more than the 13 bytes in kStored, so one read returns the whole entry.
    EXPECT_EQ(kStored, archive_->ReadCurrentFile(1000).str());
}

TEST_F(archive_Reading, DescribesTheCurrentEntry)
{
    locate("deflated.txt");
    // On success FileInfo leaves the marker 77 in place, unlike Comment and setFilePosition, which
    // set Lasterror to 0.
    archive_->setLasterror(77);
    fw::Ref<tarnholt::UnZipFileInfoDWK> info = archive_->FileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(77, archive_->Lasterror());

    EXPECT_EQ(30, info->Second());
    EXPECT_EQ(20, info->Minute());
    EXPECT_EQ(10, info->Hour());
    EXPECT_EQ(14, info->Day());
    EXPECT_EQ(2, info->Month()); // counted from 0
    EXPECT_EQ(2015, info->Year());
    // DOS date in the high 16 bits and DOS time in the low 16 bits: (35<<9)|(3<<5)|14 = 18030 and
    // (10<<11)|(20<<5)|15 = 21135, with the seconds halved, so 30 is stored as 15.
    int32_t const dosDate = ((2015 - 1980) << 9 | 3 << 5 | 14) << 16 | (10 << 11 | 20 << 5 | 30 / 2);
    EXPECT_EQ(dosDate, info->DosDate());
    // 8 is deflate, from ZIP_DEFLATED in the script; stored entries report 0.
    EXPECT_EQ(8, info->CompressionMethod());
    EXPECT_EQ(static_cast<int32_t>(Crc32(kDeflated)), info->CRC());
    EXPECT_EQ(static_cast<int32_t>(kDeflated.size()), info->UncompressedSize());
    EXPECT_GT(info->CompressedSize(), 0);
    EXPECT_LT(info->CompressedSize(), info->UncompressedSize());
    // 12 is the length of "deflated.txt", and 13 below is the length of "entry comment".
    EXPECT_EQ(12, info->SizeFilename());
    EXPECT_EQ(static_cast<int32_t>(kExtra.size()), info->SizeFileExtra());
    EXPECT_EQ(13, info->SizeFileComment());
    EXPECT_EQ(0, info->DiskNumStart());
    // Bit 0 of the general-purpose flag marks encryption; the script encrypts nothing.
    EXPECT_EQ(0, info->Flag() & 1);

    // Date gives the same moment as an fw::Date, where months count from 1.
    fw::Ref<fw::Date> date = info->Date();
    ASSERT_TRUE(date);
    EXPECT_EQ(3, date->Month()); // counted from 1
    EXPECT_EQ(14, date->Day());
    EXPECT_EQ(2015, date->Year());
    EXPECT_EQ(10, date->Hour());
    EXPECT_EQ(20, date->Minute());
    EXPECT_EQ(30, date->Second());

    // A snapshot: moving on changes nothing in it.
    archive_->GoToNextFile();
    // This still reads 12, although the current entry is now empty.txt, whose name has 9 bytes.
    EXPECT_EQ(12, info->SizeFilename());
}

TEST_F(archive_Reading, ReleasingTheEntryDataReleasesItsDate)
{
    // No locate here, so the info describes stored.txt, the entry the constructor made current.
    fw::Ref<tarnholt::UnZipFileInfoDWK> info = archive_->FileInfo();
    ASSERT_TRUE(info);
    // The WeakRef does not keep the Date alive, so lock() failing after info is dropped shows that
    // the Date lived only as long as the info object.
    fw::WeakRef<fw::Date> date(info->Date().get());
    ASSERT_TRUE(date.lock());
    info = nullptr;
    EXPECT_FALSE(date.lock());
}

TEST_F(archive_Reading, NamesAFolderEntryWithItsSlash)
{
    locate("folder/");
    EXPECT_EQ("folder/", archive_->FileName().str());
    EXPECT_EQ(kEncodingBytes, archive_->FileName().encoding());
}

// Names around the size that comes with the first read of the record.
TEST_F(archive_Reading, NamesOfEveryLengthComeWhole)
{
    // The lengths straddle 256 and go up to 65535, the largest value a 16-bit name-length field
    // holds.
    std::vector<size_t> const lengths = {1, 255, 256, 257, 1000, 65535};
    auto path = *folder_ / "names.zip";
    // Each name is its length, zero-padded to five digits, then a slash and 'n's, cut to that
    // length; length 1 gives "0" and length 255 gives "00255/" followed by 249 'n's.
    ASSERT_EQ(0, Python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for n in sys.argv[2:]:
        z.writestr(('%05d/' % int(n) + 'n' * int(n))[:int(n)], b'x')
)", {path.string(), "1", "255", "256", "257", "1000", "65535"}));
    fw::Ref<UnZipDWK> archive = OpenArchive(path);
    archive->GoToFirstFile();
    for (size_t length : lengths) {
        ASSERT_EQ(0, archive->Lasterror());
        char prefix[8];
        // "%05zu/" mirrors the script's '%05d/'; prefix holds its 6 characters plus the
        // terminating zero.
        std::snprintf(prefix, sizeof prefix, "%05zu/", length);
        EXPECT_EQ((prefix + std::string(length, 'n')).substr(0, length), archive->FileName().str());
        archive->GoToNextFile();
    }
    // After the sixth name, stepping on goes past the end.
    EXPECT_EQ(-100, archive->Lasterror());
}

TEST_F(archive_Reading, GivesTheArchiveComment)
{
    archive_->setLasterror(77);
    // Comment and CommentSize both set Lasterror to 0 on success, so the marker 77 is overwritten
    // each time.
    EXPECT_EQ("archive comment", archive_->Comment().str());
    EXPECT_EQ(0, archive_->Lasterror());
    archive_->setLasterror(77);
    // 15 is the length of "archive comment".
    EXPECT_EQ(15, archive_->CommentSize());
    EXPECT_EQ(0, archive_->Lasterror());
}

TEST_F(archive_Reading, GivesNoCommentWhereThereIsNone)
{
    fw::Ref<UnZipDWK> plain = OpenArchive(*folder_ / "nocomment.zip");
    ASSERT_NE(0, plain->Handle());
    plain->setLasterror(77);
    // No comment gives nil rather than an empty string, and the status is still 0.
    EXPECT_TRUE(plain->Comment().isNil());
    EXPECT_EQ(0, plain->Lasterror());
    plain->setLasterror(77);
    EXPECT_EQ(0, plain->CommentSize());
    EXPECT_EQ(0, plain->Lasterror());
    EXPECT_EQ(1, plain->Count());
}

TEST_F(archive_Reading, GivesTheOpenEntrysLocalExtraField)
{
    // With no entry open there is no local header to read from, so the result is nil.
    EXPECT_TRUE(archive_->GetLocalExtrafield().isNil()); // nothing open

    locate("deflated.txt");
    archive_->OpenCurrentFile();
    archive_->setLasterror(77);
    // The local header's extra field comes back exactly as the script wrote it, and the marker 77
    // is left unchanged.
    EXPECT_EQ(kExtra, archive_->GetLocalExtrafield().str());
    EXPECT_EQ(77, archive_->Lasterror());
    archive_->CloseCurrentFile();

    locate("stored.txt");
    archive_->OpenCurrentFile();
    // stored.txt was written with no extra field, which gives nil rather than an empty string.
    EXPECT_TRUE(archive_->GetLocalExtrafield().isNil());
}

TEST_F(archive_Reading, ReturnsToASavedFilePosition)
{
    locate("empty.txt");
    // The saved position holds the entry's index and its offset in the central directory, so it
    // can be reused after the current entry moves.
    fw::Ref<tarnholt::UnZipFilePositionDWK> saved = archive_->FilePosition();
    ASSERT_TRUE(saved);
    EXPECT_EQ(0, archive_->Lasterror());
    // The index counts from 0: stored.txt 0, deflated.txt 1, empty.txt 2.
    EXPECT_EQ(2, saved->NumberOfFile());
    EXPECT_EQ(archive_->Offset(), saved->PositionInZipDirectory());

    // Two steps from empty.txt pass folder/ and land on big.bin.
    archive_->GoToNextFile();
    archive_->GoToNextFile();
    EXPECT_EQ("big.bin", archive_->FileName().str());
    archive_->setLasterror(77);
    archive_->setFilePosition(saved.get());
    EXPECT_EQ(0, archive_->Lasterror());
    EXPECT_EQ("empty.txt", archive_->FileName().str());

}

TEST_F(archive_Reading, ReturnsToASavedOffset)
{
    locate("big.bin");
    // big.bin is not the first directory record, so its offset is above 0.
    int32_t const offset = archive_->Offset();
    EXPECT_GT(offset, 0);
    archive_->GoToFirstFile();
    archive_->setLasterror(77);
    archive_->setOffset(offset);
    EXPECT_EQ(0, archive_->Lasterror());
    EXPECT_EQ("big.bin", archive_->FileName().str());

    // An offset where no directory record starts leaves no current entry.
    archive_->setOffset(1);
    // After the failed move, FileName, FileInfo and FilePosition all give nil, and Lasterror then
    // reads -100, as it does after a walk past the end.
    EXPECT_EQ(-103, archive_->Lasterror());
    EXPECT_TRUE(archive_->FileName().isNil());
    EXPECT_FALSE(archive_->FileInfo());
    EXPECT_FALSE(archive_->FilePosition());
    EXPECT_EQ(-100, archive_->Lasterror());
    // Opening with no current entry is refused with -102.
    archive_->OpenCurrentFile();
    EXPECT_EQ(-102, archive_->Lasterror());
}

// One OpenCurrentFile variant: the entry, whether it is opened raw, and the method and level it
// must report.
struct OpenForm {
    char const* name;
    bool raw;
    int32_t method;
    int32_t level;
    std::string data; // as the entry's bytes are delivered
};
void PrintTo(OpenForm const& c, std::ostream* os) { *os << c.name << (c.raw ? " raw" : ""); }

class archive_OpenForms : public archive_Reading, public testing::WithParamInterface<OpenForm> {};

TEST_P(archive_OpenForms, ReportMethodAndLevel)
{
    OpenForm const& c = GetParam();
    // 99 is neither a method nor a level, so the checks below show that OpenCurrentFile wrote both
    // output arguments.
    int32_t method = 99;
    int32_t level = 99;
    EntryRead const r
        = ReadEntry(*archive_, c.name, [&](UnZipDWK& a) { a.OpenCurrentFile(method, level, c.raw); });
    EXPECT_EQ(0, r.openStatus);
    EXPECT_EQ(c.method, method);
    EXPECT_EQ(c.level, level);
    // A raw open of a deflated entry returns the compressed stream, so it is inflated before
    // comparing; stored entries come back the same either way.
    if (c.raw && c.method == 8)
        EXPECT_TRUE(RawInflate(r.data) == c.data);
    else
        EXPECT_TRUE(r.data == c.data);
    EXPECT_EQ(0, r.closeStatus);
}

// minizip reports level 6 unless the entry's flags name another one.
INSTANTIATE_TEST_SUITE_P(archive, archive_OpenForms,
                         testing::Values(OpenForm{"stored.txt", false, 0, 6, kStored},
                                         OpenForm{"stored.txt", true, 0, 6, kStored},
                                         OpenForm{"deflated.txt", false, 8, 6, kDeflated},
                                         OpenForm{"deflated.txt", true, 8, 6, kDeflated}));

}
