// The archive file functions that both Zarvel and ditto read through: every
// entry, its directory data, its bytes and every status must come out as
// they do through minizip's own C-library functions, whatever falls across
// the edges of the read windows.
#include "BufferedArchiveFile.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace archive_test {
namespace {

namespace fs = std::filesystem;

// Entries of stored and deflated data around the window's size, and names
// long enough that the directory spans more than one window.
char const* const kMakeArchive = R"(
import random, sys, zipfile
rng = random.Random(int(sys.argv[2]))
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    sizes = [0, 1, 4095, 4096, 262143, 262144, 262145, 700001]
    for i in range(3000):
        size = sizes[i % len(sizes)] if i < 40 else rng.randint(0, 3000)
        data = bytes(rng.getrandbits(8) for _ in range(min(size, 64))) * (size // 64 + 1)
        method = zipfile.ZIP_STORED if i % 3 else zipfile.ZIP_DEFLATED
        z.writestr(zipfile.ZipInfo('folder-%04d/' % i + 'n' * 60 + '.bin'), data[:size], method)
)";

struct Walk {
    std::vector<std::string> names;
    std::vector<std::string> data;
    std::vector<int> statuses;
};

// Every entry in directory order, read whole in odd-sized pieces; every
// status on the way is kept.
Walk WalkArchive(unzFile archive)
{
    Walk walk;
    if (!archive)
        return walk;
    std::vector<char> piece(10007);
    for (int status = unzGoToFirstFile(archive); status == UNZ_OK; status = unzGoToNextFile(archive)) {
        char name[512] = {};
        unz_file_info64 info{};
        walk.statuses.push_back(unzGetCurrentFileInfo64(archive, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0));
        walk.names.emplace_back(name);
        walk.statuses.push_back(unzOpenCurrentFile(archive));
        std::string data;
        int n = 0;
        while ((n = unzReadCurrentFile(archive, piece.data(), static_cast<unsigned>(piece.size()))) > 0)
            data.append(piece.data(), static_cast<size_t>(n));
        walk.statuses.push_back(n);
        walk.statuses.push_back(unzCloseCurrentFile(archive));
        walk.data.push_back(std::move(data));
    }
    unzClose(archive);
    return walk;
}

class archive_BufferedFile : public testing::Test {
protected:
    fs::path make(int seed)
    {
        fs::path path = folder_ / ("a" + std::to_string(seed) + ".zip");
        EXPECT_EQ(0, Python(kMakeArchive, {path.string(), std::to_string(seed)}));
        return path;
    }
    ScratchFolder folder_;
};

TEST_F(archive_BufferedFile, ReadsEveryEntryAsTheCLibraryFunctionsDo)
{
    fs::path const path = make(1);
    ASSERT_GT(fs::file_size(path), 4 * zarvel::kArchiveWindowSize);
    Walk const expected = WalkArchive(unzOpen64(path.c_str()));
    Walk const got = WalkArchive(zarvel::OpenBufferedArchive(path.c_str()));
    ASSERT_EQ(3000u, expected.names.size());
    EXPECT_EQ(expected.names, got.names);
    EXPECT_EQ(expected.statuses, got.statuses);
    for (size_t i = 0; i < expected.data.size() && i < got.data.size(); ++i)
        ASSERT_EQ(expected.data[i], got.data[i]) << expected.names[i];
}

TEST_F(archive_BufferedFile, DamagedDataFailsAsTheCLibraryFunctionsDo)
{
    // The directory whole, the data of the later two thirds of the file
    // overwritten: their headers and bytes are found damaged.
    fs::path const path = make(2);
    std::string bytes = ReadFile(path);
    // The directory's offset, from the end record (the last 22 bytes).
    auto const* end = reinterpret_cast<unsigned char const*>(bytes.data() + bytes.size() - 22);
    size_t const directory = end[16] | end[17] << 8 | end[18] << 16 | static_cast<size_t>(end[19]) << 24;
    size_t const cut = bytes.size() / 3;
    ASSERT_LT(cut, directory);
    // Keep the directory records pointing where they did: zeros over the
    // data rather than a shorter file.
    std::fill(bytes.begin() + static_cast<long>(cut), bytes.begin() + static_cast<long>(directory), '\0');
    WriteFile(path, bytes);

    Walk const expected = WalkArchive(unzOpen64(path.c_str()));
    Walk const got = WalkArchive(zarvel::OpenBufferedArchive(path.c_str()));
    EXPECT_EQ(expected.names, got.names);
    EXPECT_EQ(expected.statuses, got.statuses);
    EXPECT_EQ(expected.data, got.data);
}

TEST_F(archive_BufferedFile, OpensNothingThatIsNoZipArchive)
{
    fs::path const text = folder_.write("text.zip", std::string(100000, 'x'));
    fs::create_directories(folder_ / "folder.zip");
    for (fs::path const& path : {text, folder_ / "missing.zip", folder_ / "folder.zip"})
        EXPECT_EQ(nullptr, zarvel::OpenBufferedArchive(path.c_str())) << path;
    EXPECT_EQ(nullptr, zarvel::OpenBufferedArchive(nullptr));
}

}
}
