// Folder items as paths, the way the archive bundle gets them: through the
// host's File Manager services and the CoreFoundation stand-in.

#include "Support.h"

#include "Date.h"
#include "FolderItem.h"
#include "FolderItemPaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

using namespace plugin_host_test;

namespace {

// The path the frame gives for the item, or "<nil>".
std::string pathOf(fw::Object* item)
{
    // FolderItemToPath hands back a string released with std::free, or null; the deleter frees it
    // on every return path.
    std::unique_ptr<char, decltype(&std::free)> path(FolderItemToPath(AsHost(item)), &std::free);
    return path ? std::string(path.get()) : "<nil>";
}

// A folder-item case: the name as created, whether a file is written before the item is made, and
// the last path component expected back.
struct PathCase {
    char const* title;
    std::string name;
    bool exists;
    std::string expectedLeaf;
};

void PrintTo(PathCase const& c, std::ostream* os) { *os << c.title; }

class FolderItemPath : public ::testing::TestWithParam<PathCase> {
protected:
    ScratchFolder folder;
};

// Per the cases below, a not-yet-existing name comes back in decomposed form, while an existing
// file keeps the bytes it was stored with.
TEST_P(FolderItemPath, IsTheFoldersPathAndTheDecomposedName)
{
    PathCase const& c = GetParam();
    if (c.exists)
        folder.write(c.name, "contents");
    auto item = fw::New<fw::FolderItem>((folder.path() / c.name).string());
    EXPECT_EQ(pathOf(item.get()), folder.path().string() + "/" + c.expectedLeaf);
}

INSTANTIATE_TEST_SUITE_P(Items, FolderItemPath,
    ::testing::Values(PathCase{"ExistingFile", "plain.txt", true, "plain.txt"},
                      PathCase{"NotYetExisting", "later.txt", false, "later.txt"},
                      // U+00E9 comes out as e + U+0301: 65 CC 81.
                      PathCase{"NotYetExistingAccented", "caf\xC3\xA9", false, "cafe\xCC\x81"},
                      PathCase{"ExistingDecomposed", "cafe\xCC\x81.txt", true, "cafe\xCC\x81.txt"},
                      // Stored precomposed: Linux names are bytes, so only that
                      // form reaches the file.
                      PathCase{"ExistingPrecomposed", "caf\xC3\xA9.txt", true, "caf\xC3\xA9.txt"}));

// The parent folder's name is stored precomposed, and only those bytes reach the file, so the new
// item's path must keep them unchanged.
TEST(FolderItemPath, NamesANewItemInAFolderStoredPrecomposed)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder.path() / "caf\xC3\xA9");
    auto item = fw::New<fw::FolderItem>((folder.path() / "caf\xC3\xA9" / "new.zip").string());
    EXPECT_EQ(pathOf(item.get()), folder.path().string() + "/caf\xC3\xA9/new.zip");
}

// A null pointer is returned when the item's folder does not exist, when the object is null, or
// when the object is not a FolderItem (a Date here).
TEST(FolderItemPath, IsNilWithoutAnExistingFolderOrForOtherObjects)
{
    ScratchFolder folder;
    auto inMissingFolder = fw::New<fw::FolderItem>((folder.path() / "missing" / "file").string());
    EXPECT_EQ(pathOf(inMissingFolder.get()), "<nil>");
    EXPECT_EQ(pathOf(nullptr), "<nil>");
    auto date = fw::New<fw::Date>();
    EXPECT_EQ(pathOf(date.get()), "<nil>");
}

// The item is named with a trailing slash, yet the path that comes back has none.
TEST(FolderItemPath, OfAFolderHasNoTrailingSlash)
{
    ScratchFolder folder;
    auto item = fw::New<fw::FolderItem>(folder.path().string() + "/");
    EXPECT_EQ(pathOf(item.get()), folder.path().string());
}

// A host without REALFSRefFromFolderItem: the frame falls back to FSSpecs.
// Its own bundle (TestKit.kpx:2), so that no cache word of the program's
// frame is involved.
void* resolverWithoutFSRefs(char const* name)
{
    // Hides only REALFSRefFromFolderItem and forwards every other name to fw::HostServiceResolver.
    return std::string_view(name) == "REALFSRefFromFolderItem" ? nullptr : fw::HostServiceResolver(name);
}

using ProbePathOf = HostString*(HostObject);

ProbePathOf* startProbe()
{
    // The static initializer loads the probe bundle once per process, starts it with the
    // restricted resolver and looks up its entry. If it throws, C++ retries the initialization on
    // the next call.
    static ProbePathOf* probe = [] {
        // RTLD_LOCAL keeps this bundle's symbols out of symbol resolution for libraries loaded
        // later.
        void* handle = dlopen(TEST_PLUGINS_DIR "/TestKit.kpx/2.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw std::runtime_error(dlerror());
        auto* main = reinterpret_cast<PluginMainFunction>(dlsym(handle, "REALPluginMain"));
        if (!main)
            throw std::runtime_error("the probe has no REALPluginMain");
        main(&resolverWithoutFSRefs);
        return Entry<ProbePathOf>("ProbePathOf(item As FolderItem) As String");
    }();
    return probe;
}

TEST(FolderItemPathWithoutFSRefs, NamesAnExistingItemThroughItsFSSpec)
{
    ProbePathOf* probe = startProbe();
    ScratchFolder folder;
    folder.write("kept.txt", "");
    auto existing = fw::New<fw::FolderItem>((folder.path() / "kept.txt").string());
    // The probe's returned string is adopted so its reference is released, then compared byte for
    // byte with the item's path.
    EXPECT_EQ(Bytes(fw::String::Adopt(probe(AsHost(existing.get()))).get()), (folder.path() / "kept.txt").string());
    // An FSSpec names a missing item, but no FSRef, and so no URL, follows.
    auto missing = fw::New<fw::FolderItem>((folder.path() / "later.txt").string());
    // For the missing item the probe returns a null string pointer rather than an empty string.
    EXPECT_EQ(probe(AsHost(missing.get())), nullptr);
}

TEST(FSSpecFromFolderItem, NamesTheItemByItsFoldersIdAndItsName)
{
    // As used here, the service returns 1 when it fills the spec and 0 when it cannot.
    auto* fsSpec = HostService<int32_t(FSSpec*, HostObject)>("REALFSSpecFromFolderItem");
    ScratchFolder folder;
    folder.write("here.txt", "");

    FSRef folderRef;
    FSCatalogInfo folderInfo;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<UInt8 const*>(folder.path().c_str()), &folderRef, nullptr), noErr);
    ASSERT_EQ(FSGetCatalogInfo(&folderRef, kFSCatInfoNodeID, &folderInfo, nullptr, nullptr, nullptr), noErr);

    // Checks both an existing file and a not-yet-existing one.
    for (char const* name : {"here.txt", "not-yet.txt"}) {
        SCOPED_TRACE(name);
        auto item = fw::New<fw::FolderItem>((folder.path() / name).string());
        FSSpec location{};
        ASSERT_EQ(fsSpec(&location, AsHost(item.get())), 1);
        EXPECT_EQ(location.vRefNum, kFSRootVolumeRefNum);
        EXPECT_EQ(static_cast<UInt32>(location.parID), folderInfo.nodeID);
        // location.name is a Pascal string: byte 0 holds the length and the characters follow it.
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(location.name + 1), location.name[0]), name);
    }

    FSSpec untouched{};
    // With a 64-character name the service returns 0 and leaves the zero-initialized spec as it
    // was.
    auto tooLong = fw::New<fw::FolderItem>((folder.path() / std::string(64, 'x')).string());
    EXPECT_EQ(fsSpec(&untouched, AsHost(tooLong.get())), 0);
    SInt32 const parID = untouched.parID; // a packed field: read it out first
    EXPECT_EQ(parID, 0);
}

}
