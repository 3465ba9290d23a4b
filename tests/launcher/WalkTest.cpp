// The other target's archive walk in-process, through the real archive
// bundle: what a folder entry clears is only what the folder held before the
// walk began, whatever the order of the entries.

#include "App.h"
#include "EventLoop.h"
#include "PluginHost.h"
#include "TempHome.h"
#include "UpdateWin.h"
#include "glue/EntrypointTable.h"
#include "glue/ZarvelClasses.h"
#include "support/FolderTree.h"
#include "support/ZipMaker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <map>
#include <mutex>

using namespace tarnholt;
using namespace launchertest;

// Folder entries read by anyone in this process, to tell a walk that reads
// an old folder once from one that reads it again for each of its items.
// The build reads folders as readdir64; the C++ library may use either.
namespace {
std::atomic<long> gFolderEntriesRead{0};

template <typename Entry>
Entry* CountedRead(char const* name, DIR* dir)
{
    static auto const next = reinterpret_cast<Entry* (*)(DIR*)>(::dlsym(RTLD_NEXT, name));
    ++gFolderEntriesRead;
    return next(dir);
}
}

extern "C" dirent64* readdir64(DIR* dir) { return CountedRead<dirent64>("readdir64", dir); }
extern "C" void* CountedReaddir32(DIR* dir) __asm__("readdir");
extern "C" void* CountedReaddir32(DIR* dir) { return CountedRead<void>("readdir", dir); }

namespace {

using testsupport::Plant;
using testsupport::Snapshot;
using testsupport::Tree;

using Entry = testsupport::ZipEntry;
using testsupport::MakeZip;

void LoadArchiveBundle()
{
    static std::once_flag once;
    std::call_once(once, [] {
        fw::SetPluginsFolder(std::string(TARNHOLT_DIST_DIR) + "/Plugins");
        DeclareArchiveClasses();
        LoadPluginsAndEntrypoints();
    });
}

struct WalkCase {
    char const* name;
    Tree old;
    std::vector<Entry> entries;
    Tree expected;
};

void PrintTo(WalkCase const& c, std::ostream* os) { *os << c.name; }

// Every archive brings the game, or its install fails.
Entry const kGame{"Tarnholt Vexmor.exe", "#!/bin/sh\n", 0755};

class WalkFixture : public testing::Test {
protected:
    void SetUp() override
    {
        LoadArchiveBundle();
        app_->registerAsApplication();
    }
    void TearDown() override
    {
        fw::CloseAllWindows();
        fw::UnregisterApplication();
    }

    fs::path archive() const { return home_.gameFolder() / "updatedata.zip"; }

    // Plants the old tree; its snapshot.
    Tree plant(Tree const& old)
    {
        fs::remove_all(home_.gameFolder());
        fs::create_directories(home_.gameFolder());
        Plant(home_.gameFolder(), old);
        return Snapshot(home_.gameFolder());
    }

    // Installs the entries over the old tree, with the game the launcher
    // starts last; the tree that results, without that game.
    Tree install(Tree const& old, std::vector<Entry> entries, bool succeeds = true)
    {
        plant(old);
        entries.push_back(kGame);
        MakeZip(archive(), entries);
        unzip(succeeds);
        Tree tree = Snapshot(home_.gameFolder());
        if (succeeds) {
            EXPECT_EQ(1u, tree.erase(kGame.name));
        }
        return tree;
    }

    // Installs the archive in the game folder; the install must succeed, or
    // fail when `succeeds` is false.
    void unzip(bool succeeds = true)
    {
        fw::EventLoop::instance().reset();
        app_->currentVersion = 1;
        app_->newVersion = 2;
        fw::Ref<UpdateWin> w = fw::New<UpdateWin>();
        w->Constructor();
        w->unzip(fw::New<fw::FolderItem>(archive().string()).get());
        EXPECT_EQ(succeeds ? 0 : 1, fw::EventLoop::instance().exitStatus());
        EXPECT_EQ(succeeds ? 2 : 1, app_->currentVersion);
        w->Close();
    }

    // The archives here hold no game to start: only the walk is looked at.
    class AppWithoutAGame : public App {
    public:
        bool launchGame() override { return true; }
    };

    TempHome home_;
    fw::Ref<App> app_ = fw::New<AppWithoutAGame>();
};

class Walk : public WalkFixture, public testing::WithParamInterface<WalkCase> {};

TEST_P(Walk, KeepsWhatTheWalkWroteAndClearsOnlyTheOldContents)
{
    EXPECT_EQ(GetParam().expected, install(GetParam().old, GetParam().entries));
}

// Whatever the walk replaced, cleared or added by then, an entry that fails
// at the end leaves the old tree exactly as it was.
TEST_P(Walk, AFailureAtTheEndLeavesTheOldTreeAsItWas)
{
    std::vector<Entry> entries = GetParam().entries;
    entries.push_back({"zz-broken", "the data its CRC does not match", 0644, false, true});
    Tree const before = plant(GetParam().old);
    EXPECT_EQ(before, install(GetParam().old, entries, false));
}

INSTANTIATE_TEST_SUITE_P(Cases, Walk, testing::Values(
    // A signed Java archive: the files come before their folder's entry.
    WalkCase{"FilesBeforeTheirFolder",
             {},
             {{"META-INF/MANIFEST.MF", "m"}, {"META-INF/ECLIPSE_.SF", "s"}, {"META-INF/ECLIPSE_.RSA", "r"},
              {"META-INF/", ""}, {"a.class", "c"}},
             {{"META-INF/", ""}, {"META-INF/MANIFEST.MF", "m"}, {"META-INF/ECLIPSE_.SF", "s"},
              {"META-INF/ECLIPSE_.RSA", "r"}, {"a.class", "c"}}},
    // The old version's folder is still replaced whole, in either order.
    WalkCase{"OldFolderFolderFirst",
             {{"data/old.bin", "old"}, {"data/sub/older.bin", "older"}, {"keep.txt", "k"}},
             {{"data/", ""}, {"data/new.bin", "new"}},
             {{"data/", ""}, {"data/new.bin", "new"}, {"keep.txt", "k"}}},
    WalkCase{"OldFolderFilesFirst",
             {{"data/old.bin", "old"}, {"data/sub/older.bin", "older"}, {"keep.txt", "k"}},
             {{"data/new.bin", "new"}, {"data/", ""}},
             {{"data/", ""}, {"data/new.bin", "new"}, {"keep.txt", "k"}}},
    // An old subfolder that received a new file keeps it and loses the rest.
    WalkCase{"OldSubfolderWrittenBeforeItsParentsEntry",
             {{"data/sub/old.bin", "old"}, {"data/gone.bin", "gone"}},
             {{"data/sub/new.bin", "new"}, {"data/", ""}},
             {{"data/", ""}, {"data/sub/", ""}, {"data/sub/new.bin", "new"}}},
    // A file replaced in place by the walk is not cleared by a later entry.
    WalkCase{"ReplacedFileBeforeItsFolder",
             {{"data/x.bin", "old"}, {"data/y.bin", "old"}},
             {{"data/x.bin", "new"}, {"data/", ""}},
             {{"data/", ""}, {"data/x.bin", "new"}}},
    // A name clash within one archive: the later entry wins.
    WalkCase{"FileThenFolderOfTheSameName",
             {},
             {{"x", "file"}, {"x/", ""}},
             {{"x/", ""}}},
    WalkCase{"FolderThenFileOfTheSameName",
             {},
             {{"y/", ""}, {"y/inner", "i"}, {"y", "file"}},
             {{"y", "file"}}},
    // Names longer than what the survey reads at first.
    WalkCase{"LongNames",
             {},
             {{std::string(200, 'd') + "/" + std::string(255, 'f'), "long"}, {"short", "s"}},
             {{std::string(200, 'd') + "/", ""}, {std::string(200, 'd') + "/" + std::string(255, 'f'), "long"},
              {"short", "s"}}},
    // A name spelt with empty parts is the same item as its plain spelling:
    // what it wrote stays when its folder's entry comes.
    WalkCase{"NameWithEmptyPartsBeforeItsFolder",
             {{"data/old.bin", "old"}},
             {{"data//sub///new.bin", "new"}, {"data/", ""}},
             {{"data/", ""}, {"data/sub/", ""}, {"data/sub/new.bin", "new"}}}),
    [](auto const& info) { return std::string(info.param.name); });

// A zip64 archive of one deflated entry of `size` zero bytes, written
// directly: a run of identical fully flushed blocks, so it takes seconds.
char const* const kMakeZeroEntry = R"(import struct, sys, zlib
out, name, total = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3])
chunk = bytes(1 << 20)
c = zlib.compressobj(1, zlib.DEFLATED, -15)
block = c.compress(chunk) + c.flush(zlib.Z_FULL_FLUSH)
n = total // len(chunk)
assert n * len(chunk) == total
tail = zlib.compressobj(1, zlib.DEFLATED, -15).flush(zlib.Z_FINISH)
crc = 0
for _ in range(n):
    crc = zlib.crc32(chunk, crc)
csize = len(block) * n + len(tail)
dos = (2015 - 1980) << 25 | 3 << 21 | 14 << 16 | 10 << 11 | 20 << 5 | 15
with open(out, 'wb') as f:
    extra = struct.pack('<HHQQ', 1, 16, total, csize)
    f.write(struct.pack('<IHHHIIIIHH', 0x04034b50, 45, 0, 8, dos, crc, 0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra)) + name + extra)
    for _ in range(n):
        f.write(block)
    f.write(tail)
    cd_at = f.tell()
    extra = struct.pack('<HHQQQ', 1, 24, total, csize, 0)
    cd = struct.pack('<IHHHHIIIIHHHHHII', 0x02014b50, 3 << 8 | 45, 45, 0, 8, dos, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                     len(name), len(extra), 0, 0, 0, 0o100644 << 16, 0) + name + extra
    f.write(cd)
    z64 = f.tell()
    f.write(struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, 1, 1, len(cd), cd_at))
    f.write(struct.pack('<IIQI', 0x07064b50, 0, z64, 1))
    f.write(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(cd), cd_at, 0))
)";

// The uncompressed size of the one entry set to `size` in both of its
// headers, which then agree; the data and its CRC stay those of the real
// bytes.
void ForgeSize(fs::path const& zip, uint32_t size)
{
    std::string bytes = ReadFile(zip);
    for (auto [signature, offset] : {std::pair{"PK\x03\x04", 22}, std::pair{"PK\x01\x02", 24}}) {
        size_t const header = bytes.find(signature);
        ASSERT_NE(std::string::npos, header);
        for (int i = 0; i < 4; ++i)
            bytes[header + offset + i] = static_cast<char>(size >> (8 * i));
    }
    WriteBytes(zip, bytes);
}

// An entry whose announced size is not what its data holds never takes the
// name it was meant for: fewer bytes than announced fail the count, more
// fail the CRC of the announced bytes.
// Where no file can be without a name until it is whole, each one is
// written as a part file of its own name beside its destination. Runs only
// with NoTmpfile.c preloaded, which counts the opens it refused.
TEST_F(WalkFixture, WhereNoFileCanBeWithoutANameItIsWrittenAsANamedPart)
{
    auto const* refusals = static_cast<int const*>(::dlsym(RTLD_DEFAULT, "tarnholt_tmpfile_refusals"));
    if (!refusals)
        GTEST_SKIP() << "runs with the no-O_TMPFILE library preloaded";
    int const before = *refusals;
    Tree const result = install({{"data/old.bin", "old"}, {"keep.txt", "k"}},
                                {{"data/old.bin", "new"}, {"data/more/new.bin", "n"}, {"keep.txt", "k2"}});
    EXPECT_EQ((Tree{{"data/", ""}, {"data/old.bin", "new"}, {"data/more/", ""}, {"data/more/new.bin", "n"},
                    {"keep.txt", "k2"}}),
              result);
    // The three files and the game.
    EXPECT_EQ(4, *refusals - before);
}

TEST_F(WalkFixture, AnEntryOfAForgedSizeIsNotInstalled)
{
    std::string const data(5000, 'z');
    for (uint32_t forged : {4999u, 5001u, 0u}) {
        SCOPED_TRACE(forged);
        fs::remove_all(home_.gameFolder());
        fs::create_directories(home_.gameFolder());
        MakeZip(archive(), {{"game.bin", data}});
        ForgeSize(archive(), forged);
        fw::EventLoop::instance().reset();
        fw::Ref<UpdateWin> w = fw::New<UpdateWin>();
        w->Constructor();
        w->unzip(fw::New<fw::FolderItem>(archive().string()).get());
        EXPECT_EQ(1, fw::EventLoop::instance().exitStatus());
        w->Close();
        EXPECT_EQ(Tree{}, Snapshot(home_.gameFolder()));
    }
}

// The label names the item being installed by its own name; a walk that
// stops there leaves it showing.
TEST_F(WalkFixture, TheLabelNamesTheItemBeingInstalled)
{
    fs::create_directories(home_.gameFolder());
    MakeZip(archive(), {{"Game/data/x.bin", std::string(5000, 'z')}});
    ForgeSize(archive(), 4999);
    fw::EventLoop::instance().reset();
    fw::Ref<UpdateWin> w = fw::New<UpdateWin>();
    w->Constructor();
    w->unzip(fw::New<fw::FolderItem>(archive().string()).get());
    EXPECT_EQ(1, fw::EventLoop::instance().exitStatus());
    EXPECT_EQ("Decompressing x.bin...", w->StaticText1()->Text().str());
    w->Close();
}

// A folder entry over a large old folder reads it a bounded number of times,
// not once for each item it holds: four times the files, about four times
// the entries read.
TEST_F(WalkFixture, ClearingAnOldFolderReadsItALinearNumberOfTimes)
{
    auto entriesRead = [&](int files) {
        Tree old;
        for (int i = 0; i < files; ++i)
            old["data/f" + std::to_string(i)] = "o";
        long const before = gFolderEntriesRead;
        Tree const result = install(old, {{"data/", ""}, {"data/new.bin", "new"}});
        long const read = gFolderEntriesRead - before;
        EXPECT_EQ((Tree{{"data/", ""}, {"data/new.bin", "new"}}), result);
        return read;
    };
    long const small = entriesRead(500);
    long const large = entriesRead(2000);
    EXPECT_GT(small, 0) << "no folder reads counted";
    EXPECT_LT(large, 6 * small) << small << " entries read for 500 files, " << large << " for 2000";
}

TEST_F(WalkFixture, AnEntryOver4GiBCountsAsWholeBySizeAndCrc)
{
    uint64_t const size = 4608ull << 20; // 4.5 GiB
    fs::create_directories(home_.gameFolder());
    fs::path script = home_.root() / "zero.py";
    WriteBytes(script, kMakeZeroEntry);
    // The one entry is the game itself.
    ASSERT_EQ(0, std::system(("/usr/bin/python3 '" + script.string() + "' '" + archive().string() + "' '" +
                              kGame.name + "' " + std::to_string(size)).c_str()));
    unzip();
    EXPECT_EQ(size, fs::file_size(home_.gameFolder() / kGame.name));
    fs::remove(home_.gameFolder() / kGame.name);
}

}
