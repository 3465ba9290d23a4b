// Writing archives with ZipDWK, checked with Info-ZIP's unzip -t and read
// back with UnZipDWK.
#include "Support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace archive_test;
using tarnholt::UnZipDWK;
using tarnholt::ZipDWK;
using tarnholt::ZipFileInfoDWK;

namespace {

// kRaw is compressed by the test itself before it is written, and kSecret is written with the
// password "secret".
std::string const kStored = "stored data";
std::string const kDeflated = Repeat("deflated data ", 400);
std::string const kRaw = Repeat("compressed by the caller ", 300);
std::string const kSecret = Repeat("encrypted data ", 200);
// Both extra fields contain a zero byte, so their lengths are given explicitly; the local one goes
// to the local header and the global one to the directory record, and each is checked on its own.
std::string const kLocalExtra = std::string("\x99\x99\x03\x00h\0i", 7);
std::string const kGlobalExtra = std::string("\x98\x98\x02\x00\0z", 6);

// Every entry in archive_Written shares this info: the date is set through SetDate, and Unix mode
// 0644 sits in the upper 16 bits of the external attributes.
fw::Ref<ZipFileInfoDWK> march14()
{
    fw::Ref<fw::Date> date = fw::New<fw::Date>();
    date->setYear(2015);
    date->setMonth(3);
    date->setDay(14);
    date->setHour(10);
    date->setMinute(20);
    date->setSecond(30);
    fw::Ref<ZipFileInfoDWK> info = ZipFileInfoDWK::New();
    info->SetDate(date.get());
    info->setExternalFileAttributes(0644 << 16);
    return info;
}

fw::Ref<ZipDWK> create(std::filesystem::path const& path, int32_t append = 0)
{
    fw::Ref<ZipDWK> zip = ZipDWK::New();
    // New gives nil when the archive classes are not available; throwing here gives a clear
    // failure instead of a call through a null reference.
    if (!zip)
        throw std::runtime_error("no ZipDWK: the bundle did not load");
    // append 0 makes a new archive; the tests below use 1 to write after a file's existing bytes
    // and 2 to add entries to an existing archive.
    zip->Constructor(Item(path).get(), append);
    return zip;
}

// One archive with an entry of each kind, written once; every status on the
// way is kept.
class archive_Written : public testing::Test {
protected:
    // The whole archive is written once here; the tests only check the recorded statuses and the
    // resulting file.
    static void SetUpTestSuite()
    {
        LoadArchiveBundle();
        folder_ = std::make_unique<ScratchFolder>();
        statuses_.clear();
        fw::Ref<ZipDWK> zip = create(path());
        ASSERT_NE(0, zip->Handle());
        fw::Ref<ZipFileInfoDWK> info = march14();
        // Each status is recorded right after its step, so SucceedsAtEveryStep can name the step
        // that failed.
        auto note = [&](char const* step) { statuses_.emplace_back(step, zip->Lasterror()); };

        // The arguments are name, info, local extra, global extra, comment, method and level;
        // method 0 stores the data uncompressed.
        zip->CreateFile("stored.txt", info.get(), fw::String(), fw::String(), "stored comment", 0, 0);
        note("CreateFile stored");
        zip->Write(Bytes(kStored));
        note("Write stored");
        zip->CloseFile();
        note("CloseFile stored");

        // Deflate at level 9, with both extra fields.
        zip->CreateFile("deflated.txt", info.get(), Bytes(kLocalExtra), Bytes(kGlobalExtra), fw::String(), 8, 9);
        note("CreateFile deflated");
        // The data is split at byte 1000 across two Write calls, so reading it back shows that
        // several writes form one entry.
        zip->Write(Bytes(kDeflated.substr(0, 1000)));
        zip->Write(Bytes(kDeflated.substr(1000)));
        note("Write deflated");
        zip->CloseFile();
        note("CloseFile deflated");

        // The trailing true opens the entry raw: Write takes bytes the caller has already
        // deflated.
        zip->CreateFile("raw.txt", info.get(), fw::String(), fw::String(), fw::String(), 8, 9, true);
        note("CreateFile raw");
        zip->Write(Bytes(RawDeflate(kRaw)));
        note("Write raw");
        // In raw mode the data written is compressed, so the uncompressed size and CRC of kRaw
        // must be passed when the entry is closed.
        zip->CloseFileRaw(static_cast<int32_t>(kRaw.size()), static_cast<int32_t>(Crc32(kRaw)));
        note("CloseFileRaw");

        // A positive window size is taken as raw deflate's negative one.
        zip->CreateFile("secret.txt", info.get(), fw::String(), fw::String(), fw::String(), 8, -1, false, 15, 8, 0,
                        "secret", static_cast<int32_t>(Crc32(kSecret)));
        // Level -1 is zlib's default level; the password is the same one that unzip -P and
        // ReadBack use.
        note("CreateFile secret");
        zip->Write(Bytes(kSecret));
        note("Write secret");
        zip->CloseFile();
        note("CloseFile secret");

        zip->CreateFile("empty.txt", info.get(), fw::String(), fw::String(), fw::String(), 0, 0);
        note("CreateFile empty");
        zip->Write(fw::String());
        // A nil Write on an open entry is accepted with status 0.
        note("Write nil");
        // The next CreateFile closes this entry.
        zip->CreateFile("dir/", info.get(), fw::String(), fw::String(), fw::String(), 0, 0);
        note("CreateFile dir");

        // Close writes the central directory and the archive comment; the handle is recorded
        // afterwards to show the archive was released.
        zip->Close("global comment");
        note("Close");
        closedHandle_ = zip->Handle();
    }
    static void TearDownTestSuite() { folder_.reset(); }

    static std::filesystem::path path() { return *folder_ / "written.zip"; }

    static std::unique_ptr<ScratchFolder> folder_;
    static std::vector<std::pair<std::string, int32_t>> statuses_;
    static int32_t closedHandle_;
};

std::unique_ptr<ScratchFolder> archive_Written::folder_;
std::vector<std::pair<std::string, int32_t>> archive_Written::statuses_;
// -1 is not a closed handle, so a setup that stops before Close fails the handle check.
int32_t archive_Written::closedHandle_ = -1;

TEST_F(archive_Written, SucceedsAtEveryStep)
{
    for (auto const& [step, status] : statuses_)
        EXPECT_EQ(0, status) << step;
    EXPECT_EQ(0, closedHandle_);
}

TEST_F(archive_Written, PassesInfoZipsTest)
{
    // -t tests every entry, and -P supplies the password for secret.txt; exit status 0 means all
    // entries passed.
    EXPECT_EQ(0, RunTool({"unzip", "-tq", "-P", "secret", path().string()}));
}

struct WrittenEntry {
    char const* name;
    std::string data;
    int32_t method;
    bool encrypted;
};
void PrintTo(WrittenEntry const& c, std::ostream* os) { *os << c.name; }

class archive_WrittenEntries : public archive_Written, public testing::WithParamInterface<WrittenEntry> {};

TEST_P(archive_WrittenEntries, ReadBack)
{
    WrittenEntry const& c = GetParam();
    // Each parameter opens its own reader, so no current-entry state is shared between cases.
    fw::Ref<UnZipDWK> archive = OpenArchive(path());
    ASSERT_NE(0, archive->Handle());
    archive->LocateFile(fw::String(c.name), 1);
    ASSERT_EQ(0, archive->Lasterror());
    fw::Ref<tarnholt::UnZipFileInfoDWK> info = archive->FileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(c.method, info->CompressionMethod());
    EXPECT_EQ(c.encrypted, (info->Flag() & 1) != 0);
    EXPECT_EQ(static_cast<int32_t>(c.data.size()), info->UncompressedSize());
    EXPECT_EQ(static_cast<int32_t>(Crc32(c.data)), info->CRC());
    // The mode set in march14 comes back unchanged.
    EXPECT_EQ(0644 << 16, info->ExternalFileAttributes());
    // SetDate's fields, as the entry's DOS time keeps them.
    EXPECT_EQ(2015, info->Year());
    EXPECT_EQ(2, info->Month());
    EXPECT_EQ(14, info->Day());
    EXPECT_EQ(10, info->Hour());
    EXPECT_EQ(20, info->Minute());
    EXPECT_EQ(30, info->Second());
    EXPECT_EQ(3, info->Date()->Month());

    EntryRead const r = ReadEntry(*archive, c.name, [&](UnZipDWK& a) {
        // The encrypted entry needs the password it was written with.
        if (c.encrypted)
            a.OpenCurrentFile(fw::String("secret"));
        else
            a.OpenCurrentFile();
    });
    EXPECT_EQ(0, r.openStatus);
    EXPECT_TRUE(r.data == c.data) << r.data.size() << " bytes read";
    EXPECT_EQ(1, r.eof);
    EXPECT_EQ(0, r.closeStatus);
}

// raw.txt must read back as kRaw: the caller's deflate stream, plus the size and CRC given to
// CloseFileRaw, make an ordinary deflated entry.
INSTANTIATE_TEST_SUITE_P(archive, archive_WrittenEntries,
                         testing::Values(WrittenEntry{"stored.txt", kStored, 0, false},
                                         WrittenEntry{"deflated.txt", kDeflated, 8, false},
                                         WrittenEntry{"raw.txt", kRaw, 8, false},
                                         WrittenEntry{"secret.txt", kSecret, 8, true},
                                         WrittenEntry{"empty.txt", "", 0, false},
                                         WrittenEntry{"dir/", "", 0, false}));

TEST_F(archive_Written, KeepsNamesCommentsAndExtraFields)
{
    fw::Ref<UnZipDWK> archive = OpenArchive(path());
    ASSERT_NE(0, archive->Handle());
    EXPECT_EQ((std::vector<std::string>{"stored.txt", "deflated.txt", "raw.txt", "secret.txt", "empty.txt", "dir/"}),
              EntryNames(*archive));
    EXPECT_EQ("global comment", archive->Comment().str());

    archive->LocateFile(fw::String("stored.txt"), 1);
    // 14 is the length of "stored comment".
    EXPECT_EQ(14, archive->FileInfo()->SizeFileComment());

    archive->LocateFile(fw::String("deflated.txt"), 1);
    // The directory record carries the global extra field and the local header carries the local
    // one, so each is read from its own place.
    EXPECT_EQ(static_cast<int32_t>(kGlobalExtra.size()), archive->FileInfo()->SizeFileExtra());
    archive->OpenCurrentFile();
    EXPECT_EQ(kLocalExtra, archive->GetLocalExtrafield().str());
}

// --- statuses

struct ZipCall {
    // title names the test, open says whether an archive is created first, call is what is run,
    // and status is the Lasterror expected afterwards.
    char const* title;
    bool open; // on a newly created archive
    std::function<void(ZipDWK&)> call;
    int32_t status;
};
void PrintTo(ZipCall const& c, std::ostream* os) { *os << c.title; }

class archive_ZipStatus : public testing::TestWithParam<ZipCall> {
protected:
    static void SetUpTestSuite() { LoadArchiveBundle(); }
    ScratchFolder folder_;
};

TEST_P(archive_ZipStatus, IsStoredInLasterror)
{
    ZipCall const& c = GetParam();
    // ZipDWK::New alone gives an object with no archive open, so its Handle is 0.
    fw::Ref<ZipDWK> zip = c.open ? create(folder_ / "z.zip") : ZipDWK::New();
    ASSERT_TRUE(zip);
    ASSERT_EQ(c.open, zip->Handle() != 0);
    // The marker 55 means each expected status, 0 included, must actually be set by the call.
    zip->setLasterror(55);
    c.call(*zip);
    EXPECT_EQ(c.status, zip->Lasterror());
}

void storedEntry(ZipDWK& z)
{
    // An uncompressed entry named a.txt, written with nil info.
    z.CreateFile("a.txt", nullptr, fw::String(), fw::String(), fw::String(), 0, 0);
}

// The last argument names each generated test by its title instead of an index.
INSTANTIATE_TEST_SUITE_P(
    archive, archive_ZipStatus,
    testing::Values(
        ZipCall{"WriteWithoutArchive", false, [](ZipDWK& z) { z.Write("x"); }, -102},
        ZipCall{"CloseFileWithoutArchive", false, [](ZipDWK& z) { z.CloseFile(); }, -102},
        ZipCall{"CloseWithoutArchive", false,
                [](ZipDWK& z) {
                    z.Close();
                    // Close without an archive fails with -102 and still leaves Handle 0.
                    EXPECT_EQ(0, z.Handle());
                },
                -102},
        ZipCall{"CreateFileWithoutArchive", false, storedEntry, -102},
        ZipCall{"WriteBeforeCreateFile", true, [](ZipDWK& z) { z.Write("x"); }, -102},
        ZipCall{"CloseFileRawWithoutEntry", true, [](ZipDWK& z) { z.CloseFileRaw(1, 2); }, -102},
        ZipCall{"CreateFileWithMethod1", true,
                [](ZipDWK& z) { z.CreateFile("a.txt", nullptr, fw::String(), fw::String(), fw::String(), 1, 0); },
                -102},
        ZipCall{"WriteAfterRefusedCreateFile", true,
                [](ZipDWK& z) {
                    z.CreateFile("a.txt", nullptr, fw::String(), fw::String(), fw::String(), 1, 0);
                    // The refused CreateFile opened no entry, so this Write is refused too.
                    z.Write("x");
                },
                -102},
        // zlib's own status for values it refuses; without an archive the
        // request is bad before zlib is asked.
        ZipCall{"CreateFileWithBadLevel", true,
                [](ZipDWK& z) { z.CreateFile("a.txt", nullptr, fw::String(), fw::String(), fw::String(), 8, 10); },
                -2},
        ZipCall{"CreateFileWithBadLevelWithoutArchive", false,
                [](ZipDWK& z) { z.CreateFile("a.txt", nullptr, fw::String(), fw::String(), fw::String(), 8, 10); },
                -102},
        ZipCall{"WriteNilOnOpenEntry", true,
                [](ZipDWK& z) {
                    storedEntry(z);
                    z.Write(fw::String());
                },
                0}),
    [](testing::TestParamInfo<ZipCall> const& info) { return std::string(info.param.title); });

// --- archives that do not open, and ways an archive ends

class archive_Zip : public testing::Test {
protected:
    static void SetUpTestSuite() { LoadArchiveBundle(); }

    // An archive of one entry with a comment.
    std::filesystem::path base(std::string const& comment)
    {
        // Writes base.zip: one stored entry a.txt holding "first", plus the given archive comment.
        auto path = folder_ / "base.zip";
        fw::Ref<ZipDWK> zip = create(path);
        storedEntry(*zip);
        zip->Write("first");
        zip->Close(fw::String(comment));
        return path;
    }

    ScratchFolder folder_;
};

TEST_F(archive_Zip, OpensNothingWhereItCannot)
{
    fw::Ref<ZipDWK> zip = ZipDWK::New();
    ASSERT_TRUE(zip);
    zip->setLasterror(55);
    // None of the three failed opens below changes the marker 55, and each leaves Handle 0.
    zip->Constructor(nullptr, 0);
    EXPECT_EQ(0, zip->Handle());

    WriteFile(folder_ / "text.zip", "no archive here\n");
    // append 2 on a file that is not an archive fails and leaves the file's bytes as they were, as
    // the last check confirms.
    zip->Constructor(Item(folder_ / "text.zip").get(), 2);
    EXPECT_EQ(0, zip->Handle());

    zip->Constructor(Item(folder_ / "missing" / "a.zip").get(), 0);
    EXPECT_EQ(0, zip->Handle());
    EXPECT_EQ(55, zip->Lasterror());
    EXPECT_EQ("no archive here\n", ReadFile(folder_ / "text.zip"));
}

struct Adding {
    char const* title;
    bool close; // with the default comment; else the object is released
    char const* comment;
};
void PrintTo(Adding const& c, std::ostream* os) { *os << c.title; }

class archive_AddInZip : public archive_Zip, public testing::WithParamInterface<Adding> {};

TEST_P(archive_AddInZip, KeepsTheEntriesAndDecidesTheComment)
{
    auto path = base("keep me");
    // append 2 opens base.zip so b.txt is added after a.txt.
    fw::Ref<ZipDWK> zip = create(path, 2);
    ASSERT_NE(0, zip->Handle());
    zip->CreateFile("b.txt", nullptr, fw::String(), fw::String(), fw::String(), 8, 6);
    zip->Write("second");
    // Close without an argument leaves the archive with no comment; releasing without Close keeps
    // "keep me".
    if (GetParam().close)
        zip->Close();
    zip = nullptr;

    // Either way of ending must leave an archive that unzip accepts.
    EXPECT_EQ(0, RunTool({"unzip", "-tq", path.string()}));
    fw::Ref<UnZipDWK> archive = OpenArchive(path);
    ASSERT_NE(0, archive->Handle());
    EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), EntryNames(*archive));
    EXPECT_EQ(GetParam().comment, archive->Comment().str());
    EntryRead const r = ReadEntry(*archive, "b.txt", [](UnZipDWK& a) { a.OpenCurrentFile(); });
    EXPECT_EQ("second", r.data);
    EXPECT_EQ(0, r.closeStatus);
}

INSTANTIATE_TEST_SUITE_P(archive, archive_AddInZip,
                         testing::Values(Adding{"CloseDropsTheComment", true, ""},
                                         Adding{"ReleaseKeepsTheComment", false, "keep me"}),
                         [](testing::TestParamInfo<Adding> const& info) { return std::string(info.param.title); });

TEST_F(archive_Zip, CreateAfterKeepsTheBytesBeforeTheArchive)
{
    auto path = folder_ / "after.bin";
    // "LEADING BYTES" is 13 bytes, which substr(0, 13) checks below.
    WriteFile(path, "LEADING BYTES");
    // append 1 writes the new archive after the file's existing bytes, which stay in front.
    fw::Ref<ZipDWK> zip = create(path, 1);
    ASSERT_NE(0, zip->Handle());
    storedEntry(*zip);
    zip->Write("appended");
    zip->Close();
    EXPECT_EQ(0, zip->Lasterror());

    EXPECT_EQ("LEADING BYTES", ReadFile(path).substr(0, 13));
    fw::Ref<UnZipDWK> archive = OpenArchive(path);
    ASSERT_NE(0, archive->Handle());
    EXPECT_EQ("appended", ReadEntry(*archive, "a.txt", [](UnZipDWK& a) { a.OpenCurrentFile(); }).data);
}

TEST_F(archive_Zip, ReleasingAnOpenArchiveFinishesIt)
{
    auto path = folder_ / "released.zip";
    fw::Ref<ZipDWK> zip = create(path);
    ASSERT_NE(0, zip->Handle());
    storedEntry(*zip);
    zip->Write("kept");
    zip = nullptr; // the entry is still open too

    // The release finished the open entry and the archive, so unzip accepts it.
    EXPECT_EQ(0, RunTool({"unzip", "-tq", path.string()}));
    fw::Ref<UnZipDWK> archive = OpenArchive(path);
    EXPECT_EQ("kept", ReadEntry(*archive, "a.txt", [](UnZipDWK& a) { a.OpenCurrentFile(); }).data);
}

TEST_F(archive_Zip, ASecondConstructorCallFinishesTheFirstArchive)
{
    fw::Ref<ZipDWK> zip = create(folder_ / "first.zip");
    ASSERT_NE(0, zip->Handle());
    storedEntry(*zip);
    zip->Write("first archive");
    // Calling Constructor again finishes first.zip, with its open entry, before second.zip is
    // opened.
    zip->Constructor(Item(folder_ / "second.zip").get(), 0);
    ASSERT_NE(0, zip->Handle());

    EXPECT_EQ(0, RunTool({"unzip", "-tq", (folder_ / "first.zip").string()}));
    fw::Ref<UnZipDWK> archive = OpenArchive(folder_ / "first.zip");
    EXPECT_EQ("first archive", ReadEntry(*archive, "a.txt", [](UnZipDWK& a) { a.OpenCurrentFile(); }).data);
}

TEST_F(archive_Zip, NilNameAndNilFileInfoMakeAnEmptyNameAndZeroFields)
{
    auto path = folder_ / "nil.zip";
    fw::Ref<ZipDWK> zip = create(path);
    // A nil name and nil info give an entry with an empty name and zeroed fields, with status 0.
    zip->CreateFile(fw::String(), nullptr, fw::String(), fw::String(), fw::String(), 0, 0);
    EXPECT_EQ(0, zip->Lasterror());
    zip->Write("x");
    zip->Close();

    fw::Ref<UnZipDWK> archive = OpenArchive(path);
    ASSERT_NE(0, archive->Handle());
    // The empty name reads back as nil.
    EXPECT_TRUE(archive->FileName().isNil());
    fw::Ref<tarnholt::UnZipFileInfoDWK> info = archive->FileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(0, info->SizeFilename());
    EXPECT_EQ(0, info->InternalFileAttributes());
    EXPECT_EQ(0, info->ExternalFileAttributes());
    EXPECT_EQ(0, info->Hour());
    EXPECT_EQ(0, info->Minute());
    EXPECT_EQ(0, info->Second());
}

TEST_F(archive_Zip, TheFullCreateFileEncryptsWithANilPassword)
{
    auto path = folder_ / "nilpassword.zip";
    fw::Ref<ZipDWK> zip = create(path);
    // The 13-argument form with a nil password still encrypts: the flag bit is set, and reading
    // with a nil password returns kSecret.
    zip->CreateFile("a.txt", nullptr, fw::String(), fw::String(), fw::String(), 8, 6, false, -15, 8, 0, fw::String(),
                    static_cast<int32_t>(Crc32(kSecret)));
    EXPECT_EQ(0, zip->Lasterror());
    zip->Write(Bytes(kSecret));
    zip->Close();

    fw::Ref<UnZipDWK> archive = OpenArchive(path);
    ASSERT_NE(0, archive->Handle());
    EXPECT_EQ(1, archive->FileInfo()->Flag() & 1);
    EntryRead const r = ReadEntry(*archive, "a.txt", [](UnZipDWK& a) { a.OpenCurrentFile(fw::String()); });
    EXPECT_EQ(0, r.openStatus);
    EXPECT_TRUE(r.data == kSecret);
    EXPECT_EQ(0, r.closeStatus);
}

// --- compression values and comments that zlib or the format refuse
//
// Values zlib refuses give zlib's own status, Z_STREAM_ERROR (-2).

size_t localHeaders(std::string const& bytes)
{
    // Counts the local-header signatures in the file; each search starts 4 bytes past the previous
    // match.
    size_t count = 0;
    for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 4))
        ++count;
    return count;
}

struct Compression {
    char const* title;
    std::function<void(ZipDWK&)> create; // of the entry "b.txt"
    int32_t status;
};
void PrintTo(Compression const& c, std::ostream* os) { *os << c.title; }

class archive_CompressionValues : public archive_Zip, public testing::WithParamInterface<Compression> {};

// A refused entry leaves nothing in the archive: no local header without a
// directory record, and the next entry writes as usual.
TEST_P(archive_CompressionValues, AreCheckedBeforeAnythingIsWritten)
{
    Compression const& c = GetParam();
    auto path = folder_ / "values.zip";
    fw::Ref<ZipDWK> zip = create(path);
    ASSERT_NE(0, zip->Handle());
    c.create(*zip);
    EXPECT_EQ(c.status, zip->Lasterror());
    // Without an entry open, the write is a bad request.
    zip->Write(Bytes(kDeflated));
    // After a refused entry the Write is a bad request; after an accepted one, writing kDeflated
    // succeeds.
    EXPECT_EQ(c.status == 0 ? 0 : -102, zip->Lasterror());
    zip->CloseFile();
    // a.txt is always written last, so every case ends with at least one entry in the archive.
    storedEntry(*zip);
    zip->Write("after");
    zip->Close();
    EXPECT_EQ(0, zip->Lasterror());

    bool const written = c.status == 0;
    // A refused b.txt leaves only a.txt's local header; an accepted one adds its own.
    EXPECT_EQ(written ? 2u : 1u, localHeaders(ReadFile(path)));
    EXPECT_EQ(0, RunTool({"unzip", "-tq", "-P", "secret", path.string()}));
    fw::Ref<UnZipDWK> archive = OpenArchive(path);
    ASSERT_NE(0, archive->Handle());
    // Accepted entries appear in the order written, b.txt before a.txt.
    std::vector<std::string> const names = written ? std::vector<std::string>{"b.txt", "a.txt"}
                                                   : std::vector<std::string>{"a.txt"};
    EXPECT_EQ(names, EntryNames(*archive));
}

// The 13-argument form with these values (always encrypted), for kDeflated.
std::function<void(ZipDWK&)> full(int32_t method, int32_t level, int32_t windowBits, int32_t memLevel,
                                  int32_t strategy)
{
    // The values are captured by copy, so the function still works after full has returned.
    return [=](ZipDWK& z) {
        z.CreateFile("b.txt", nullptr, fw::String(), fw::String(), fw::String(), method, level, false, windowBits,
                     memLevel, strategy, "secret", static_cast<int32_t>(Crc32(kDeflated)));
    };
}

// Accepted here: levels -1 to 9, memLevel 1 to 9, strategy 0 to 4, and window sizes -15 or 9;
// positive 9 is taken as -9, while 8, 16 and 0 are refused.
INSTANTIATE_TEST_SUITE_P(
    archive, archive_CompressionValues,
    testing::Values(
        Compression{"Level10",
                    [](ZipDWK& z) { z.CreateFile("b.txt", nullptr, fw::String(), fw::String(), fw::String(), 8, 10); },
                    -2},
        Compression{"LevelMinus2",
                    [](ZipDWK& z) {
                        // The eighth argument, false, makes this an ordinary compressed entry
                        // rather than a raw one.
                        z.CreateFile("b.txt", nullptr, fw::String(), fw::String(), fw::String(), 8, -2, false);
                    },
                    -2},
        Compression{"WindowBits8", full(8, 6, 8, 8, 0), -2},
        Compression{"WindowBits16", full(8, 6, 16, 8, 0), -2},
        Compression{"WindowBits0", full(8, 6, 0, 8, 0), -2},
        Compression{"MemLevel0", full(8, 6, -15, 0, 0), -2},
        Compression{"MemLevel10", full(8, 6, -15, 10, 0), -2},
        Compression{"StrategyMinus1", full(8, 6, -15, 8, -1), -2},
        Compression{"Strategy5", full(8, 6, -15, 8, 5), -2},
        // A method other than stored and deflated stays a bad request.
        Compression{"Method1", full(1, 6, -15, 8, 0), -102},
        Compression{"SmallestValues", full(8, -1, 9, 1, 0), 0},
        Compression{"LargestValues", full(8, 9, -15, 9, 4), 0},
        // A stored entry is not compressed: the values do not matter.
        Compression{"StoredIgnoresThem", full(0, 10, 0, 0, 9), 0}),
    [](testing::TestParamInfo<Compression> const& info) { return std::string(info.param.title); });

struct LongComment {
    char const* title;
    size_t length;
    int32_t status;
    bool closeAgain; // with a short comment after a refusal; else the object is released
};
void PrintTo(LongComment const& c, std::ostream* os) { *os << c.title; }

class archive_LongComment : public archive_Zip, public testing::WithParamInterface<LongComment> {};

// Readers look for the end record, comment included, in the file's last
// 65,535 bytes: a longer comment would lose the whole archive. A refused one
// leaves the archive open, for a later Close or the destructor.
TEST_P(archive_LongComment, IsRefusedWhereTheArchiveWouldBeLost)
{
    LongComment const& c = GetParam();
    // A comment of c.length bytes, all 'c'.
    std::string const comment(c.length, 'c');
    auto path = folder_ / "comment.zip";
    fw::Ref<ZipDWK> zip = create(path);
    storedEntry(*zip);
    zip->Write("kept");
    zip->Close(fw::String(comment));
    EXPECT_EQ(c.status, zip->Lasterror());
    // A refused Close leaves the archive open, so its Handle stays non-zero; a successful one sets
    // it to 0.
    EXPECT_EQ(c.status != 0, zip->Handle() != 0);
    if (c.closeAgain) {
        zip->Close("short");
        EXPECT_EQ(0, zip->Lasterror());
        EXPECT_EQ(0, zip->Handle());
    }
    // In LongerThenReleased the destructor finishes the archive without a comment, so the expected
    // comment is "".
    zip = nullptr;

    EXPECT_EQ(0, RunTool({"unzip", "-tq", path.string()}));
    fw::Ref<UnZipDWK> archive = OpenArchive(path);
    ASSERT_NE(0, archive->Handle());
    std::string const expected = c.status == 0 ? comment : c.closeAgain ? "short" : "";
    EXPECT_TRUE(expected == archive->Comment().str());
    EXPECT_EQ("kept", ReadEntry(*archive, "a.txt", [](UnZipDWK& a) { a.OpenCurrentFile(); }).data);
}

// 65513 is 65535 minus the 22 fixed bytes of the end record, so record and comment exactly fill
// 65,535 bytes; 65514 is one byte over, and 65535 fits the 16-bit length field yet is still
// refused.
INSTANTIATE_TEST_SUITE_P(archive, archive_LongComment,
                         testing::Values(LongComment{"LongestKept", 65513, 0, false},
                                         LongComment{"OneMoreThenAShortOne", 65514, -102, true},
                                         LongComment{"SixteenBitsThenAShortOne", 65535, -102, true},
                                         LongComment{"LongerThenReleased", 100000, -102, false}),
                         [](testing::TestParamInfo<LongComment> const& info) { return std::string(info.param.title); });

}
