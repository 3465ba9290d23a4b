/*
 * Tests the calls that map files to FSRef and FSSpec. FSPathMakeRef turns a path into an opaque
 * ref, FSRefMakePath and FSGetCatalogInfo read the ref back, and FSpMakeFSRef turns a parent
 * folder id and short name back into a ref. The cases check that one item gets one ref however its
 * path is spelled, and that a spec gives back the same ref bytes. They also check that missing,
 * stale, foreign and null inputs each get their own error code.
 */
#include "Support.h"

#include <cstring>
#include <memory>
#include <unistd.h>

using cftest::bytesOf;
using cftest::makeRef;
using cftest::pathOf;
using cftest::ScratchDir;

namespace {

// An FSSpec name is length-prefixed: byte 0 holds the count and the bytes follow, so
// {3,'a','b','c'} reads as "abc".
std::string locationName(const FSSpec &location) {
    return std::string(reinterpret_cast<const char *>(location.name + 1), location.name[0]);
}

// Gets the item's location as a parent folder id plus short name, the form FSpMakeFSRef takes
// back.
FSSpec specOf(const FSRef &ref) {
    FSSpec location;
    EXPECT_EQ(noErr, FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &location, nullptr));
    return location;
}

// Builds a spec by hand: the length byte is name.size() cast to a byte, at most 63 name bytes are
// copied, and the volume defaults to the root volume.
FSSpec makeSpec(SInt32 parID, const std::string &name, FSVolumeRefNum vRefNum = kFSRootVolumeRefNum) {
    FSSpec location{};
    location.vRefNum = vRefNum;
    location.parID = parID;
    location.name[0] = static_cast<unsigned char>(name.size());
    std::memcpy(location.name + 1, name.data(), std::min<std::size_t>(name.size(), 63));
    return location;
}

// The catalog's node id for the item at path, used to build specs by folder id and to check
// parentDirID.
UInt32 nodeIdOf(const std::string &path) {
    FSRef ref;
    EXPECT_EQ(noErr, makeRef(path, ref));
    FSCatalogInfo info{};
    EXPECT_EQ(noErr, FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr));
    return info.nodeID;
}

using PathMakeRef = ScratchDir;

TEST_F(PathMakeRef, ReportsTheKindOfItem) {
    const std::string file = makeFile("f");
    const std::string dir = makeDir("d");
    FSRef ref;
    // Starts at 7 so the test sees isDirectory overwritten with exactly 0 or 1.
    Boolean isDirectory = 7;
    ASSERT_EQ(noErr, makeRef(file, ref, &isDirectory));
    EXPECT_EQ(0, isDirectory);
    ASSERT_EQ(noErr, makeRef(dir, ref, &isDirectory));
    EXPECT_EQ(1, isDirectory);
    // A null isDirectory is allowed, and the ref still maps back to the same path.
    EXPECT_EQ(noErr, makeRef(dir, ref, nullptr));
    EXPECT_EQ(dir, pathOf(ref));
}

TEST_F(PathMakeRef, RefusesWhatNamesNoItem) {
    makeFile("file");
    // A link whose target does not exist, which must count as naming no item.
    ASSERT_EQ(0, symlink(at("missing").c_str(), at("dangling").c_str()));
    // Empty and relative paths are paramErr. Paths that reach no item, including a file followed
    // by a slash and a dangling link, are fnfErr. Paths that cannot be names, with a byte that is
    // not UTF-8 or a length past PATH_MAX, are bdNamErr.
    const struct {
        std::string path;
        OSStatus expected;
    } cases[] = {
        {"", paramErr},
        {"relative/path", paramErr},
        {at("missing"), fnfErr},
        {at("missing/below"), fnfErr},
        {at("file/"), fnfErr},
        {at("file/below"), fnfErr},
        {at("dangling"), fnfErr},
        {at("bad\xFF" "name"), bdNamErr},
        {"/" + std::string(PATH_MAX + 10, 'a'), bdNamErr},
    };
    for (const auto &c : cases) {
        FSRef ref;
        EXPECT_EQ(c.expected, makeRef(c.path, ref)) << c.path;
    }
    FSRef ref;
    // A null path and a null output ref are both refused with paramErr.
    EXPECT_EQ(paramErr, FSPathMakeRef(nullptr, &ref, nullptr));
    EXPECT_EQ(paramErr,
              FSPathMakeRef(reinterpret_cast<const UInt8 *>(root().c_str()), nullptr, nullptr));
}

TEST_F(PathMakeRef, OneItemGivesOneRefHoweverSpelled) {
    makeDir("sub");
    makeFile("sub/f");
    makeFile("f");
    ASSERT_EQ(0, symlink(at("sub").c_str(), at("link").c_str()));
    ASSERT_EQ(0, symlink(at("sub/f").c_str(), at("filelink").c_str()));

    // Each spelling uses dot segments, repeated slashes, .., or a link. It must give the same ref
    // bytes as the plain path, and the ref must map back to the plain path, not to the spelling.
    const struct {
        std::string spelling;
        std::string canonical;
    } cases[] = {
        {at("./sub/f"), at("sub/f")},
        {root() + "//sub///f", at("sub/f")},
        {at("sub/../sub/f"), at("sub/f")},
        {at("link/f"), at("sub/f")},
        {at("filelink"), at("sub/f")},
        {at("sub/"), at("sub")},
    };
    for (const auto &c : cases) {
        FSRef spelled, plain;
        ASSERT_EQ(noErr, makeRef(c.spelling, spelled)) << c.spelling;
        ASSERT_EQ(noErr, makeRef(c.canonical, plain)) << c.canonical;
        EXPECT_EQ(bytesOf(plain), bytesOf(spelled)) << c.spelling;
        EXPECT_EQ(c.canonical, pathOf(spelled));
    }
    FSRef f, sub;
    ASSERT_EQ(noErr, makeRef(at("f"), f));
    ASSERT_EQ(noErr, makeRef(at("sub"), sub));
    // Different items must get different refs; otherwise the matches above would prove nothing.
    EXPECT_NE(bytesOf(f), bytesOf(sub));
}

using RefMakePath = ScratchDir;

TEST_F(RefMakePath, NeedsRoomForTheNul) {
    FSRef ref;
    ASSERT_EQ(noErr, makeRef(root(), ref));
    // The path plus its terminating nul; e.g. a root of "/tmp/x" needs 7 bytes.
    const UInt32 size = static_cast<UInt32>(root().size() + 1);
    // Four spare '#' bytes show where the call wrote.
    std::vector<UInt8> buffer(size + 4, '#');
    // One byte short is refused: byte 0 is left as an empty string, and the last byte of the
    // needed size is not written.
    EXPECT_EQ(paramErr, FSRefMakePath(&ref, buffer.data(), size - 1));
    EXPECT_EQ('\0', buffer[0]);
    EXPECT_EQ('#', buffer[size - 1]);
    EXPECT_EQ(noErr, FSRefMakePath(&ref, buffer.data(), size));
    EXPECT_EQ(root(), reinterpret_cast<const char *>(buffer.data()));
    EXPECT_EQ(paramErr, FSRefMakePath(&ref, nullptr, 100));
}

TEST_F(RefMakePath, TellsStaleRefsFromForeignBytes) {
    const std::string path = makeFile("gone");
    FSRef gone;
    ASSERT_EQ(noErr, makeRef(path, gone));
    std::filesystem::remove(path);

    FSRef zeroed{};
    FSRef scribbled;
    std::memset(scribbled.hidden, 0x5A, sizeof scribbled.hidden);
    FSRef unknownId = gone; // an FSRef of ours with an id never handed out
    std::memset(unknownId.hidden + 8, 0x7F, 4);

    // A ref to a removed item gives fnfErr, while refs whose bytes were never handed out give
    // nsvErr, so a stale ref can be told from a foreign one. FSRefMakePath and FSGetCatalogInfo
    // must agree on each.
    const struct {
        const char *what;
        const FSRef *ref;
        OSStatus expected;
    } cases[] = {
        {"gone", &gone, fnfErr},
        {"zeroed", &zeroed, nsvErr},
        {"scribbled", &scribbled, nsvErr},
        {"unknown id", &unknownId, nsvErr},
        {"null", nullptr, paramErr},
    };
    for (const auto &c : cases) {
        UInt8 buffer[PATH_MAX];
        EXPECT_EQ(c.expected, FSRefMakePath(c.ref, buffer, sizeof buffer)) << c.what;
        HFSUniStr255 name;
        EXPECT_EQ(c.expected, FSGetCatalogInfo(c.ref, kFSCatInfoNone, nullptr, &name, nullptr,
                                               nullptr))
            << c.what;
    }
}

using CatalogInfo = ScratchDir;

TEST_F(CatalogInfo, DescribesAnItemAndItsFolder) {
    // The folder and file names hold é as UTF-8; the catalog name must come back as UTF-16 units
    // with 0x00E9.
    const std::string dir = makeDir("caf\xC3\xA9");
    const std::string file = makeFile("caf\xC3\xA9/n\xC3\xA9.txt");
    FSRef ref;
    ASSERT_EQ(noErr, makeRef(file, ref));

    FSCatalogInfo info{};
    HFSUniStr255 name{};
    FSSpec location{};
    FSRef parent;
    ASSERT_EQ(noErr, FSGetCatalogInfo(&ref,
                                      kFSCatInfoNodeFlags | kFSCatInfoVolume |
                                          kFSCatInfoParentDirID | kFSCatInfoNodeID,
                                      &info, &name, &location, &parent));
    // The HFSUniStr255 holds six UTF-16 units for the six characters of the name.
    EXPECT_EQ((std::vector<UniChar>{'n', 0x00E9, '.', 't', 'x', 't'}),
              std::vector<UniChar>(name.unicode, name.unicode + name.length));
    EXPECT_EQ(kFSRootVolumeRefNum, static_cast<FSVolumeRefNum>(location.vRefNum));
    EXPECT_EQ("n\xC3\xA9.txt", locationName(location));
    EXPECT_EQ(dir, pathOf(parent));
    EXPECT_EQ(0, info.nodeFlags & kFSNodeIsDirectoryMask);
    EXPECT_EQ(kFSRootVolumeRefNum, info.volume);
    // The parent id equals the folder's own node id and the spec's parID, so both paths lead to
    // the same folder.
    EXPECT_EQ(nodeIdOf(dir), info.parentDirID);
    EXPECT_EQ(static_cast<UInt32>(location.parID), info.parentDirID);
    EXPECT_EQ(nodeIdOf(file), info.nodeID);
    EXPECT_NE(info.parentDirID, info.nodeID);

    FSRef dirRef;
    ASSERT_EQ(noErr, makeRef(dir, dirRef));
    ASSERT_EQ(noErr, FSGetCatalogInfo(&dirRef, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr));
    EXPECT_NE(0, info.nodeFlags & kFSNodeIsDirectoryMask);

    // A call that asks for no fields and passes only null outputs is still accepted for a valid
    // ref.
    EXPECT_EQ(noErr, FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(CatalogInfo, WritesOnlyTheFieldsAskedFor) {
    FSRef ref;
    ASSERT_EQ(noErr, makeRef(makeDir("d"), ref));
    FSCatalogInfo info;
    // Filled with 0xAB so that fields not asked for stay visible: 16-bit nodeFlags must still read
    // 0xABAB and 32-bit parentDirID 0xABABABAB.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(noErr, FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr));
    EXPECT_EQ(0xABABu, info.nodeFlags);
    EXPECT_EQ(static_cast<UInt32>(0xABABABABu), info.parentDirID);
    EXPECT_EQ(nodeIdOf(at("d")), info.nodeID);
}

TEST_F(CatalogInfo, RootIsFolderTwoWithNoParent) {
    FSRef rootRef;
    ASSERT_EQ(noErr, makeRef("/", rootRef));
    FSCatalogInfo info{};
    HFSUniStr255 name{};
    FSSpec location{};
    FSRef parent;
    // The parent ref is filled with a byte pattern, so the check below shows that the call cleared
    // it.
    std::memset(parent.hidden, 0x5A, sizeof parent.hidden);
    ASSERT_EQ(noErr, FSGetCatalogInfo(&rootRef, kFSCatInfoNodeID | kFSCatInfoParentDirID, &info,
                                      &name, &location, &parent));
    // The root is node fsRtDirID, its parent id is fsRtParID, and its spec names it "/" under
    // fsRtParID.
    EXPECT_EQ(static_cast<UInt32>(fsRtDirID), info.nodeID);
    EXPECT_EQ(static_cast<UInt32>(fsRtParID), info.parentDirID);
    EXPECT_EQ(fsRtParID, static_cast<SInt32>(location.parID)); // packed: no reference to it
    EXPECT_EQ("/", locationName(location));
    EXPECT_EQ((std::vector<UniChar>{'/'}), std::vector<UniChar>(name.unicode, name.unicode + name.length));
    // The root has no parent, so the parent ref comes back zeroed, and FSRefMakePath refuses it
    // with nsvErr.
    EXPECT_EQ(std::string(sizeof parent.hidden, '\0'), bytesOf(parent));
    UInt8 buffer[8];
    EXPECT_EQ(nsvErr, FSRefMakePath(&parent, buffer, sizeof buffer));

    // A folder right under the root has the root as its parent.
    const std::string top = root().substr(0, root().find('/', 1));
    // top is the first component of the scratch root, e.g. "/tmp" from "/tmp/abc".
    FSRef topRef;
    ASSERT_EQ(noErr, makeRef(top, topRef));
    EXPECT_EQ(fsRtDirID, static_cast<SInt32>(specOf(topRef).parID));
}

using SpecRoundTrip = ScratchDir;

TEST_F(SpecRoundTrip, GivesBackTheSameRef) {
    makeDir("a/b");
    // The items are a nested file, a folder, a non-ASCII name, names of exactly 63 bytes, the
    // scratch root and "/" itself.
    const std::string items[] = {
        makeFile("a/b/file.txt"),
        at("a/b"),
        makeFile("h\xED\x95\x9C \xC3\xA9"),
        makeFile(std::string(63, 'n')),
        makeFile(std::string(61, 'n') + "\xC3\xA9"), // 63 bytes
        root(),
        "/",
    };
    for (const std::string &path : items) {
        FSRef ref;
        ASSERT_EQ(noErr, makeRef(path, ref)) << path;
        FSSpec location = specOf(ref);
        FSRef back;
        ASSERT_EQ(noErr, FSpMakeFSRef(&location, &back)) << path;
        // The spec must give back identical ref bytes, not just a ref to the same path.
        EXPECT_EQ(bytesOf(ref), bytesOf(back)) << path;
    }
}

TEST_F(SpecRoundTrip, NamesOver63BytesHaveNoSpec) {
    // Each é takes two bytes in UTF-8, so 31 of them make 62 bytes; one more ASCII byte reaches
    // 63, and one more é reaches 64.
    std::string accented;
    for (int i = 0; i < 31; ++i)
        accented += "\xC3\xA9";
    // The 63-byte limit counts UTF-8 bytes, not characters: both accented names have 32
    // characters, but only the 63-byte one fits.
    const struct {
        std::string name;
        OSErr expected;
    } cases[] = {
        {std::string(63, 'n'), noErr},
        {std::string(64, 'n'), bdNamErr},
        {std::string(255, 'n'), bdNamErr},
        {accented + "a", noErr},           // 63 bytes, 32 characters
        {accented + "\xC3\xA9", bdNamErr}, // 64 bytes, 32 characters
    };
    for (const auto &c : cases) {
        FSRef ref;
        ASSERT_EQ(noErr, makeRef(makeFile(c.name), ref)) << c.name;
        FSSpec location;
        // Filled with a byte pattern, so the test can see whether a failing call wrote the spec.
        std::memset(&location, 0x5A, sizeof location);
        HFSUniStr255 name{};
        EXPECT_EQ(c.expected, FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, &location, nullptr))
            << c.name;
        if (c.expected != noErr) {
            // A failed call leaves every output as it was.
            EXPECT_EQ(0, name.length);
            EXPECT_EQ(0x5A, location.name[0]);
            // The name alone is still there for callers that do not want a location.
            EXPECT_EQ(noErr, FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, nullptr, nullptr));
            EXPECT_LT(0, name.length);
        } else {
            EXPECT_EQ(c.name, locationName(location));
        }
    }
}

using SpecMakeRef = ScratchDir;

TEST_F(SpecMakeRef, RefusesSpecsThatNameNoItem) {
    makeDir("dir");
    makeFile("dir/file");
    const SInt32 dir = static_cast<SInt32>(nodeIdOf(at("dir")));
    // The spec's folder must be a known folder on the root volume, and its name one plain UTF-8
    // component. The root itself can be named "/" under fsRtParID, and no other name can.
    const struct {
        const char *what;
        FSSpec location;
        OSErr expected;
    } cases[] = {
        {"existing", makeSpec(dir, "file"), noErr},
        {"missing", makeSpec(dir, "nothing"), fnfErr},
        {"under a file", makeSpec(static_cast<SInt32>(nodeIdOf(at("dir/file"))), "x"), fnfErr},
        {"unknown folder", makeSpec(0x7FFFFFF0, "file"), fnfErr},
        {"folder id 0", makeSpec(0, "file"), fnfErr},
        {"other volume", makeSpec(dir, "file", -2), nsvErr},
        {"empty name", makeSpec(dir, ""), bdNamErr},
        {"dot", makeSpec(dir, "."), bdNamErr},
        {"dot dot", makeSpec(dir, ".."), bdNamErr},
        {"path", makeSpec(dir, "../dir/file"), bdNamErr},
        {"inner nul", makeSpec(dir, std::string("file\0x", 6)), bdNamErr},
        {"not utf-8", makeSpec(dir, "fil\xE9"), bdNamErr},
        {"root by name", makeSpec(fsRtParID, "/"), noErr},
        {"other name under no folder", makeSpec(fsRtParID, "tmp"), fnfErr},
    };
    for (const auto &c : cases) {
        FSRef ref;
        EXPECT_EQ(c.expected, FSpMakeFSRef(&c.location, &ref)) << c.what;
    }
    FSSpec location = makeSpec(dir, "file");
    FSRef ref;
    EXPECT_EQ(paramErr, FSpMakeFSRef(nullptr, &ref));
    EXPECT_EQ(paramErr, FSpMakeFSRef(&location, nullptr));
}

TEST_F(SpecMakeRef, LengthBytePastTheNameIsRefusedUnread) {
    makeFile(std::string(63, 'n'));
    // On the heap and full of name bytes, so that reading past the 63 bytes
    // of the name is caught by the address sanitizer rather than stopped by
    // whatever zero happens to follow.
    auto location = std::make_unique<FSSpec>(makeSpec(static_cast<SInt32>(nodeIdOf(root())),
                                                  std::string(63, 'n')));
    // The length byte claims 200 bytes, but the field holds only 63 after it, so the call must
    // refuse the spec from the length alone.
    location->name[0] = 200;
    FSRef ref;
    EXPECT_EQ(bdNamErr, FSpMakeFSRef(location.get(), &ref));
}

TEST_F(SpecMakeRef, ItemsRemovedSinceAreNotFound) {
    makeDir("dir");
    FSRef ref;
    ASSERT_EQ(noErr, makeRef(makeFile("dir/file"), ref));
    const FSSpec file = specOf(ref);
    ASSERT_EQ(noErr, makeRef(at("dir"), ref));
    const FSSpec dir = specOf(ref);

    // The specs were made before the removals: once the file goes, its name is missing, and once
    // the folder goes, its id names nothing either.
    std::filesystem::remove(at("dir/file"));
    EXPECT_EQ(fnfErr, FSpMakeFSRef(&file, &ref));
    std::filesystem::remove(at("dir"));
    EXPECT_EQ(fnfErr, FSpMakeFSRef(&dir, &ref));
    EXPECT_EQ(fnfErr, FSpMakeFSRef(&file, &ref));
}

} // namespace
