// UnZipDWK when there is no archive, when the file is no archive, and when
// an entry's data is damaged.
#include "Support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace archive_test;
using tarnholt::UnZipDWK;

namespace {

// One stored and one deflated entry whose contents kStored and kDeflated repeat.
std::string const kMakeArchive = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zipfile.ZipInfo('stored.txt'), b'0123456789' * 100)
    info = zipfile.ZipInfo('deflated.txt')
    info.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(info, b'abcdefghij' * 1000)
)";

std::string const kStored = Repeat("0123456789", 100);
std::string const kDeflated = Repeat("abcdefghij", 1000);

class archive_Failures : public testing::Test {
public:
    static void SetUpTestSuite() { LoadArchiveBundle(); }

    // Uses EXPECT rather than ASSERT because a fatal assertion cannot return a value; a failed
    // script still returns the path.
    std::filesystem::path makeArchive()
    {
        auto path = folder_ / "a.zip";
        EXPECT_EQ(0, Python(kMakeArchive, {path.string()}));
        return path;
    }

protected:
    ScratchFolder folder_;
};

// --- files that open no archive

struct Unopenable {
    char const* title;
    // The item to open, made in the folder; nil for none.
    std::function<fw::Ref<fw::FolderItem>(archive_Failures&, ScratchFolder const&)> item;
};
void PrintTo(Unopenable const& c, std::ostream* os) { *os << c.title; }

class archive_Unopenable : public archive_Failures, public testing::WithParamInterface<Unopenable> {};

TEST_P(archive_Unopenable, LeaveHandleZeroAndLasterrorAsItWas)
{
    fw::Ref<UnZipDWK> archive = UnZipDWK::New();
    ASSERT_TRUE(archive);
    archive->setLasterror(55);
    // The item function gets the fixture so TruncatedArchive can call makeArchive in the fixture's
    // folder.
    fw::Ref<fw::FolderItem> item = GetParam().item(*this, folder_);
    archive->Constructor(item.get());
    // Every case must leave Handle at 0 and keep the 55 stored before the call, so a failed open
    // reports nothing through Lasterror.
    EXPECT_EQ(0, archive->Handle());
    EXPECT_EQ(55, archive->Lasterror());
}

INSTANTIATE_TEST_SUITE_P(
    archive, archive_Unopenable,
    testing::Values(
        Unopenable{"NilItem", [](archive_Failures&, ScratchFolder const&) { return fw::Ref<fw::FolderItem>(); }},
        Unopenable{"MissingFile", [](archive_Failures&, ScratchFolder const& f) { return Item(f / "none.zip"); }},
        Unopenable{"EmptyFile",
                   [](archive_Failures&, ScratchFolder const& f) {
                       // An empty file has no end-of-central-directory record to find.
                       WriteFile(f / "empty.zip", "");
                       return Item(f / "empty.zip");
                   }},
        Unopenable{"TextFile",
                   [](archive_Failures&, ScratchFolder const& f) {
                       WriteFile(f / "text.zip", "This is not a zip archive, only text.\n");
                       return Item(f / "text.zip");
                   }},
        Unopenable{"TruncatedArchive",
                   [](archive_Failures& t, ScratchFolder const&) {
                       auto path = t.makeArchive();
                       std::string bytes = ReadFile(path);
                       // Keeping the first half drops the central directory and its end record,
                       // which sit at the end of a zip.
                       WriteFile(path, bytes.substr(0, bytes.size() / 2));
                       return Item(path);
                   }}),
    [](testing::TestParamInfo<Unopenable> const& info) { return std::string(info.param.title); });

// --- calls without an archive

struct StatusCall {
    char const* title;
    std::function<void(UnZipDWK&)> call;
};
void PrintTo(StatusCall const& c, std::ostream* os) { *os << c.title; }

class archive_WithoutArchive : public archive_Failures, public testing::WithParamInterface<StatusCall> {};

TEST_P(archive_WithoutArchive, StoresTheParameterError)
{
    fw::Ref<UnZipDWK> archive = UnZipDWK::New();
    ASSERT_TRUE(archive);
    // The 55 stored first shows that each status call overwrites Lasterror with -102 rather than
    // leaving it.
    archive->setLasterror(55);
    GetParam().call(*archive);
    EXPECT_EQ(-102, archive->Lasterror());
    EXPECT_EQ(0, archive->Handle());
}

INSTANTIATE_TEST_SUITE_P(
    archive, archive_WithoutArchive,
    testing::Values(StatusCall{"Close", [](UnZipDWK& a) { a.Close(); }},
                    StatusCall{"GoToFirstFile", [](UnZipDWK& a) { a.GoToFirstFile(); }},
                    StatusCall{"GoToNextFile", [](UnZipDWK& a) { a.GoToNextFile(); }},
                    StatusCall{"CloseCurrentFile", [](UnZipDWK& a) { a.CloseCurrentFile(); }},
                    StatusCall{"OpenCurrentFile", [](UnZipDWK& a) { a.OpenCurrentFile(); }},
                    StatusCall{"OpenCurrentFilePassword", [](UnZipDWK& a) { a.OpenCurrentFile(fw::String("pw")); }},
                    StatusCall{"LocateFile", [](UnZipDWK& a) { a.LocateFile(fw::String("x"), 0); }},
                    StatusCall{"SetOffset", [](UnZipDWK& a) { a.setOffset(0); }},
                    StatusCall{"SetFilePosition", [](UnZipDWK& a) { a.setFilePosition(nullptr); }},
                    StatusCall{"Count", [](UnZipDWK& a) { EXPECT_EQ(0, a.Count()); }},
                    StatusCall{"CommentSize", [](UnZipDWK& a) { EXPECT_EQ(0, a.CommentSize()); }},
                    StatusCall{"Comment", [](UnZipDWK& a) { EXPECT_TRUE(a.Comment().isNil()); }},
                    StatusCall{"FilePosition", [](UnZipDWK& a) { EXPECT_FALSE(a.FilePosition()); }}),
    [](testing::TestParamInfo<StatusCall> const& info) { return std::string(info.param.title); });

TEST_F(archive_Failures, ValueCallsWithoutArchiveLeaveLasterror)
{
    fw::Ref<UnZipDWK> archive = UnZipDWK::New();
    ASSERT_TRUE(archive);
    archive->setLasterror(55);
    // These calls report -102 or nil as their result instead of storing it, so the 55 stored
    // before survives them all.
    EXPECT_EQ(-102, archive->Position());
    EXPECT_EQ(-102, archive->EOF_());
    EXPECT_EQ(-102, archive->Offset());
    EXPECT_TRUE(archive->FileName().isNil());
    EXPECT_FALSE(archive->FileInfo());
    EXPECT_TRUE(archive->GetLocalExtrafield().isNil());
    EXPECT_TRUE(archive->ReadCurrentFile(10).isNil());
    EXPECT_EQ(55, archive->Lasterror());
}

TEST_F(archive_Failures, OpenFormsWithoutArchiveClearTheByrefVariables)
{
    fw::Ref<UnZipDWK> archive = UnZipDWK::New();
    ASSERT_TRUE(archive);
    int32_t method = 99;
    int32_t level = 99;
    // Even when they fail, the byref forms set method and level to 0, so the caller never keeps
    // the 99 it passed in.
    archive->OpenCurrentFile(method, level, false);
    EXPECT_EQ(-102, archive->Lasterror());
    EXPECT_EQ(0, method);
    EXPECT_EQ(0, level);

    method = level = 99;
    archive->OpenCurrentFile(method, level, true, fw::String("secret"));
    EXPECT_EQ(-102, archive->Lasterror());
    EXPECT_EQ(0, method);
    EXPECT_EQ(0, level);
}

TEST_F(archive_Failures, CloseEndsTheArchiveOnce)
{
    fw::Ref<UnZipDWK> archive = OpenArchive(makeArchive());
    ASSERT_NE(0, archive->Handle());
    // 55 stored before the first Close shows that a successful Close writes 0; the second Close
    // finds Handle 0 and stores -102.
    archive->setLasterror(55);
    archive->Close();
    EXPECT_EQ(0, archive->Lasterror());
    EXPECT_EQ(0, archive->Handle());
    archive->Close();
    EXPECT_EQ(-102, archive->Lasterror());
}

TEST_F(archive_Failures, ASecondConstructorCallReplacesTheArchive)
{
    fw::Ref<UnZipDWK> archive = OpenArchive(makeArchive());
    ASSERT_NE(0, archive->Handle());
    WriteFile(folder_ / "one.txt", "one");
    // other.zip holds only one.txt, so EntryNames listing just that name shows nothing of the
    // first archive is left.
    ASSERT_EQ(0, RunTool({"zip", "-q", "other.zip", "one.txt"}, folder_.path()));
    archive->Constructor(Item(folder_ / "other.zip").get());
    ASSERT_NE(0, archive->Handle());
    EXPECT_EQ(std::vector<std::string>{"one.txt"}, EntryNames(*archive));
}

// --- damaged entries

struct Damage {
    char const* title;
    char const* entry;
    std::function<void(std::string&)> apply;
    // Whether the bytes read equal the entry's expected content.
    bool dataIntact;
    // The EOF value expected after reading until nil: 1 when the end was reached, 0 when reading
    // stopped early.
    int32_t eof;
    // The Lasterror after CloseCurrentFile: -105 where the CRC test fails, 0 where the close skips
    // it.
    int32_t closeStatus;
};
void PrintTo(Damage const& c, std::ostream* os) { *os << c.title; }

class archive_DamagedEntry : public archive_Failures, public testing::WithParamInterface<Damage> {};

TEST_P(archive_DamagedEntry, ShowsWhenTheEntryIsRead)
{
    Damage const& c = GetParam();
    auto path = makeArchive();
    std::string bytes = ReadFile(path);
    // The damage is applied to the file's bytes before any archive opens it, so the directory
    // itself still reads as usual.
    c.apply(bytes);
    WriteFile(path, bytes);

    fw::Ref<UnZipDWK> archive = OpenArchive(path);
    ASSERT_NE(0, archive->Handle());
    EntryRead const r = ReadEntry(*archive, c.entry, [](UnZipDWK& a) { a.OpenCurrentFile(); });
    EXPECT_EQ(0, r.openStatus);
    // The archive has only two entries, so the expected content is chosen by name.
    std::string const& expected = std::string(c.entry) == "stored.txt" ? kStored : kDeflated;
    EXPECT_EQ(c.dataIntact, r.data == expected);
    EXPECT_EQ(c.eof, r.eof);
    EXPECT_EQ(c.closeStatus, r.closeStatus);
}

// Both CRC fields of an entry: its local header's (at 14) and its directory
// record's (at 16).
void changeCrc(std::string& bytes, std::string const& name)
{
    // The local header's CRC sits 14 bytes after its signature and the directory record's 16
    // after; XOR with 0x55 changes the first CRC byte.
    for (auto [signature, at] : {std::pair{std::string("PK\x03\x04", 4), 14}, std::pair{std::string("PK\x01\x02", 4), 16}}) {
        size_t pos = 0;
        while ((pos = bytes.find(signature, pos)) != std::string::npos) {
            // The name follows the fixed part of each record, 30 bytes long in a local header and
            // 46 in a directory record; comparing it skips matches that belong to other entries.
            size_t const nameAt = pos + (signature[2] == '\x03' ? 30 : 46);
            if (bytes.compare(nameAt, name.size(), name) == 0)
                bytes[pos + at] = static_cast<char>(bytes[pos + at] ^ 0x55);
            // Searching again from four bytes on finds the next record and never loops on the same
            // one.
            pos += 4;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    archive, archive_DamagedEntry,
    testing::Values(
        // Stored data read whole but changed: the CRC test fails at the close.
        Damage{"StoredByteChanged", "stored.txt",
               [](std::string& b) { b[b.find("0123456789") + 500] = 'X'; }, false, 1, -105},
        Damage{"CrcChanged", "deflated.txt", [](std::string& b) { changeCrc(b, "deflated.txt"); }, true, 1, -105},
        // Deflate data that cannot be inflated ends the reading early: not
        // at the end, and the close does not test the CRC.
        Damage{"DeflateDataBroken", "deflated.txt",
               [](std::string& b) {
                   // The first match of the name is in the local header, so 12 bytes on is where
                   // the data starts when the header carries no extra field. A first byte of 0xFF
                   // starts a final block of the reserved type, which inflate rejects.
                   size_t const data = b.find("deflated.txt") + 12;
                   for (size_t i = 0; i < 8; ++i)
                       b[data + i] = '\xFF';
               },
               false, 0, 0}),
    [](testing::TestParamInfo<Damage> const& info) { return std::string(info.param.title); });

// --- compression methods other than stored and deflated

std::string const kMakeOtherMethods = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('bzip2.txt', b'0123456789' * 100, compress_type=zipfile.ZIP_BZIP2)
    z.writestr('lzma.txt', b'0123456789' * 100, compress_type=zipfile.ZIP_LZMA)
    z.writestr('stored.txt', b'0123456789' * 100)
)";

struct OpenCall {
    char const* title;
    std::function<void(UnZipDWK&, int32_t& method, int32_t& level)> open;
};
void PrintTo(OpenCall const& c, std::ostream* os) { *os << c.title; }

class archive_OtherMethod : public archive_Failures, public testing::WithParamInterface<OpenCall> {};

// Their compressed bytes must never pass for the content, raw or not.
TEST_P(archive_OtherMethod, IsRefusedAsABadEntry)
{
    auto path = folder_ / "methods.zip";
    ASSERT_EQ(0, Python(kMakeOtherMethods, {path.string()}));
    fw::Ref<UnZipDWK> archive = OpenArchive(path);
    ASSERT_NE(0, archive->Handle());
    // Each entry is tried with the same open form, and each refusal must also reset the byref
    // values the call was given.
    for (char const* entry : {"bzip2.txt", "lzma.txt"}) {
        archive->LocateFile(fw::String(entry), 1);
        ASSERT_EQ(entry, archive->FileName().str());
        int32_t method = 0;
        int32_t level = 0;
        GetParam().open(*archive, method, level);
        EXPECT_EQ(-103, archive->Lasterror()) << entry;
        EXPECT_EQ(0, method) << entry;
        EXPECT_EQ(0, level) << entry;
        // After a refused open no entry is open, so reading gives nil and EOF reports -102 as it
        // does without an entry.
        EXPECT_TRUE(archive->ReadCurrentFile(100).isNil()) << entry;
        EXPECT_EQ(-102, archive->EOF_()) << entry;
    }
    // Reading stored.txt in full after the refusals shows the archive stays usable.
    EntryRead const r = ReadEntry(*archive, "stored.txt", [](UnZipDWK& a) { a.OpenCurrentFile(); });
    EXPECT_EQ(0, r.openStatus);
    EXPECT_EQ(kStored, r.data);
    EXPECT_EQ(0, r.closeStatus);
}

INSTANTIATE_TEST_SUITE_P(
    archive, archive_OtherMethod,
    testing::Values(
        OpenCall{"Plain", [](UnZipDWK& a, int32_t&, int32_t&) { a.OpenCurrentFile(); }},
        OpenCall{"Password", [](UnZipDWK& a, int32_t&, int32_t&) { a.OpenCurrentFile(fw::String("secret")); }},
        OpenCall{"Byref", [](UnZipDWK& a, int32_t& m, int32_t& l) { a.OpenCurrentFile(m, l, false); }},
        OpenCall{"Raw", [](UnZipDWK& a, int32_t& m, int32_t& l) { a.OpenCurrentFile(m, l, true); }},
        OpenCall{"RawPassword",
                 [](UnZipDWK& a, int32_t& m, int32_t& l) { a.OpenCurrentFile(m, l, true, fw::String("secret")); }}),
    [](testing::TestParamInfo<OpenCall> const& info) { return std::string(info.param.title); });

// Refusing such an entry ends the one open before, as any other open does.
TEST_F(archive_Failures, AnOtherMethodClosesTheEntryOpenBefore)
{
    auto path = folder_ / "methods.zip";
    ASSERT_EQ(0, Python(kMakeOtherMethods, {path.string()}));
    fw::Ref<UnZipDWK> archive = OpenArchive(path);
    ASSERT_NE(0, archive->Handle());
    archive->LocateFile(fw::String("stored.txt"), 1);
    archive->OpenCurrentFile();
    // Reading 10 bytes first shows stored.txt really was open and in use before the refused open.
    ASSERT_EQ(kStored.substr(0, 10), archive->ReadCurrentFile(10).str());
    archive->LocateFile(fw::String("bzip2.txt"), 1);
    archive->OpenCurrentFile();
    EXPECT_EQ(-103, archive->Lasterror());
    EXPECT_TRUE(archive->ReadCurrentFile(10).isNil());
    // Position giving -102 shows the refused open left no entry open, so stored.txt was closed by
    // it.
    EXPECT_EQ(-102, archive->Position());
}

}
