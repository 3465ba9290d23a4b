// Stored entries, which are read straight from the archive file rather than
// through minizip: the bytes, Position and EOF after every read, and the
// close, through the glue as the walk reads them, for sizes around the read
// windows and the walk's 100,000-byte pieces and for archives laid out in
// other ways; then which entries are read that way at all.
#include "BufferedArchiveFile.h"
#include "StoredEntry.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace archive_test;
using tarnholt::UnZipDWK;

namespace {

namespace fs = std::filesystem;

// The bytes of a stored entry of `size` bytes, made the same way in Python.
std::string EntryData(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251 + size) & 0xFF);
    return data;
}

char const* const kPythonData = "def data(size): return bytes((i * 7 + i // 251 + size) & 0xFF for i in range(size))\n";

// Stored entries "s<size>.bin" of these sizes, and a deflated one.
char const* const kMakePlain = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for size in (0, 1, 65536, 100000, 100001, 131072, 200000, 700001):
        z.writestr(zipfile.ZipInfo('s%d.bin' % size), data(size))
    z.writestr(zipfile.ZipInfo('deflated.bin'), data(5000), zipfile.ZIP_DEFLATED)
)";

// One stored entry whose local header carries a zip64 extra field.
char const* const kMakeZip64 = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    with z.open(zipfile.ZipInfo('s300000.bin'), 'w', force_zip64=True) as f:
        f.write(data(300000))
)";

enum class Layout {
    Plain,
    // 10,000 bytes of something else before the archive, as a self-extracting
    // archive has: every offset in the archive is off by that much.
    Prefixed,
    Zip64,
    // Written by Info-ZIP zip from a pipe: the entry "-" with zip64 extra
    // fields and its sizes and CRC in a descriptor after the data.
    Streamed,
};

struct StoredRead {
    char const* title;
    Layout layout;
    size_t size;
    int32_t chunk;
};
void PrintTo(StoredRead const& c, std::ostream* os) { *os << c.title; }

class archive_StoredRead : public testing::TestWithParam<StoredRead> {
protected:
    static void SetUpTestSuite() { LoadArchiveBundle(); }

    // The archive of the case's layout, and the name of its entry.
    std::pair<fs::path, std::string> make(StoredRead const& c)
    {
        fs::path const path = folder_ / "a.zip";
        std::string name = "s" + std::to_string(c.size) + ".bin";
        switch (c.layout) {
        case Layout::Plain:
        case Layout::Prefixed:
            EXPECT_EQ(0, Python(std::string(kPythonData) + kMakePlain, {path.string()}));
            if (c.layout == Layout::Prefixed)
                WriteFile(path, std::string(10000, '#') + ReadFile(path));
            break;
        case Layout::Zip64:
            EXPECT_EQ(0, Python(std::string(kPythonData) + kMakeZip64, {path.string()}));
            break;
        case Layout::Streamed:
            WriteFile(folder_ / "data.bin", EntryData(c.size));
            EXPECT_EQ(0, RunTool({"sh", "-c", "zip -q -0 - - < data.bin | cat > a.zip"}, folder_.path()));
            name = "-";
            break;
        }
        return {path, name};
    }

    ScratchFolder folder_;
};

TEST_P(archive_StoredRead, DeliversTheBytesInPiecesThenNilAndClosesClean)
{
    StoredRead const& c = GetParam();
    auto const [path, name] = make(c);
    fw::Ref<UnZipDWK> archive = OpenArchive(path);
    ASSERT_NE(0, archive->Handle());
    archive->LocateFile(fw::String(name), 1);
    ASSERT_EQ(name, archive->FileName().str());
    archive->OpenCurrentFile();
    ASSERT_EQ(0, archive->Lasterror());
    EXPECT_EQ(0, archive->Position());
    EXPECT_EQ(c.size == 0 ? 1 : 0, archive->EOF_());

    std::string const expected = EntryData(c.size);
    std::string data;
    while (data.size() < c.size) {
        archive->setLasterror(77);
        fw::String const piece = archive->ReadCurrentFile(c.chunk);
        size_t const want = std::min(static_cast<size_t>(c.chunk), c.size - data.size());
        ASSERT_EQ(static_cast<int32_t>(want), piece.length()) << "after " << data.size() << " bytes";
        EXPECT_EQ(0, archive->Lasterror());
        data += piece.str();
        EXPECT_EQ(static_cast<int32_t>(data.size()), archive->Position());
        EXPECT_EQ(data.size() == c.size ? 1 : 0, archive->EOF_());
    }
    archive->setLasterror(77);
    EXPECT_TRUE(archive->ReadCurrentFile(c.chunk).isNil());
    EXPECT_EQ(77, archive->Lasterror());
    EXPECT_EQ(static_cast<int32_t>(c.size), archive->Position());
    EXPECT_TRUE(data == expected);
    archive->CloseCurrentFile();
    EXPECT_EQ(0, archive->Lasterror());
    // Closed: Position and EOF have no entry to report on.
    EXPECT_EQ(-102, archive->Position());
    EXPECT_EQ(-102, archive->EOF_());
}

// 65,536 bytes is a read window; 100,000 the walk's piece.
INSTANTIATE_TEST_SUITE_P(
    archive, archive_StoredRead,
    testing::Values(StoredRead{"Empty", Layout::Plain, 0, 100000},
                    StoredRead{"OneByte", Layout::Plain, 1, 1},
                    StoredRead{"WholeInOneGo", Layout::Plain, 700001, 700001},
                    StoredRead{"WholeInOneLargerPiece", Layout::Plain, 100001, 1000000},
                    StoredRead{"SmallPiecesAcrossWindows", Layout::Plain, 200000, 999},
                    StoredRead{"EndsAtAWindowInOneGo", Layout::Plain, 65536, 65536},
                    StoredRead{"EndsAtAWindowInPieces", Layout::Plain, 131072, 4096},
                    StoredRead{"EndsAtAPiece", Layout::Plain, 200000, 100000},
                    StoredRead{"OneByteAfterAPiece", Layout::Plain, 100001, 100000},
                    StoredRead{"PiecesOfAWindowAndOne", Layout::Plain, 700001, 65537},
                    StoredRead{"AfterOtherBytes", Layout::Prefixed, 700001, 100000},
                    StoredRead{"AfterOtherBytesInSmallPieces", Layout::Prefixed, 100000, 1000},
                    StoredRead{"Zip64", Layout::Zip64, 300000, 100000},
                    StoredRead{"StreamedWithDescriptor", Layout::Streamed, 300000, 100000}),
    [](testing::TestParamInfo<StoredRead> const& info) { return std::string(info.param.title); });

// --- which entries are read past minizip

class archive_StoredEntry : public testing::Test {
protected:
    static void SetUpTestSuite() { LoadArchiveBundle(); }
    ScratchFolder folder_;
};

// Only a stored, unencrypted entry of an archive opened through the buffered
// file gets a reader; minizip reads every other one as before.
TEST_F(archive_StoredEntry, IsReadPastMinizipOnlyWhenStoredPlainAndBuffered)
{
    fs::path const plain = folder_ / "plain.zip";
    ASSERT_EQ(0, Python(std::string(kPythonData) + kMakePlain, {plain.string()}));
    WriteFile(folder_ / "note.txt", EntryData(3000));
    ASSERT_EQ(0, RunTool({"zip", "-q", "-0", "-P", "secret", "enc.zip", "note.txt"}, folder_.path()));

    struct Case {
        char const* what;
        fs::path archive;
        char const* entry;
        bool buffered;
        bool fast;
    };
    Case const cases[] = {
        {"stored", plain, "s100000.bin", true, true},
        {"empty stored", plain, "s0.bin", true, true},
        {"deflated", plain, "deflated.bin", true, false},
        {"encrypted stored", folder_ / "enc.zip", "note.txt", true, false},
        {"stored, opened by minizip alone", plain, "s100000.bin", false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        unzFile archive = c.buffered ? zarvel::OpenBufferedArchive(c.archive.c_str()) : unzOpen64(c.archive.c_str());
        ASSERT_NE(nullptr, archive);
        ASSERT_EQ(UNZ_OK, unzLocateFile(archive, c.entry, 1));
        ASSERT_EQ(UNZ_OK, unzOpenCurrentFile(archive));
        std::unique_ptr<zarvel::StoredEntry> reader = zarvel::StoredEntry::For(archive);
        EXPECT_EQ(c.fast, reader != nullptr);
        EXPECT_EQ(UNZ_OK, reader ? reader->Close() : unzCloseCurrentFile(archive));
        unzClose(archive);
    }
}

// A stored entry changed on disk: the CRC test at the close fails once all
// of it was delivered, and only then, as minizip's own close does.
TEST_F(archive_StoredEntry, ChangedDataFailsTheCrcTestAtTheCloseOnly)
{
    fs::path const path = folder_ / "plain.zip";
    ASSERT_EQ(0, Python(std::string(kPythonData) + kMakePlain, {path.string()}));
    std::string bytes = ReadFile(path);
    std::string const data = EntryData(200000);
    size_t const at = bytes.find(data);
    ASSERT_NE(std::string::npos, at);
    bytes[at + 150000] = static_cast<char>(bytes[at + 150000] ^ 1);
    WriteFile(path, bytes);

    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "read whole" : "read in part");
        unzFile archive = zarvel::OpenBufferedArchive(path.c_str());
        ASSERT_NE(nullptr, archive);
        ASSERT_EQ(UNZ_OK, unzLocateFile(archive, "s200000.bin", 1));
        ASSERT_EQ(UNZ_OK, unzOpenCurrentFile(archive));
        std::unique_ptr<zarvel::StoredEntry> reader = zarvel::StoredEntry::For(archive);
        ASSERT_NE(nullptr, reader);
        std::string got(200000, '\0');
        auto* out = reinterpret_cast<unsigned char*>(got.data());
        EXPECT_EQ(100000, reader->Read(out, 100000));
        if (whole) {
            EXPECT_EQ(100000, reader->Read(out + 100000, 100000));
            EXPECT_EQ(0, reader->Read(out, 100000));
            EXPECT_EQ(1, reader->Eof());
        }
        EXPECT_EQ(whole ? UNZ_CRCERROR : UNZ_OK, reader->Close());
        unzClose(archive);
    }
}

}
