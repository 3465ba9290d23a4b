/*
 * Tests turning FSRefs into file URLs and back into paths, and building child URLs from a folder
 * URL. Each fixture runs in a fresh scratch folder. Items are created on disk before urlFor is
 * called, because it goes through FSPathMakeRef, which the tests expect to succeed only for
 * existing paths. Results are read back both as a POSIX path string and as a file-system
 * representation, and both must equal the path that was given.
 */
#include "Support.h"

#include <cstring>
#include <optional>

using cftest::makeRef;
using cftest::Owned;
using cftest::ScratchDir;
using cftest::str;
using cftest::utf8Of;

namespace {

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
// callers check the returned reference themselves.
Owned<CFURLRef> urlFor(const std::string &path) {
    FSRef ref;
    EXPECT_EQ(noErr, makeRef(path, ref)) << path;
    return Owned<CFURLRef>(CFURLCreateFromFSRef(nullptr, &ref));
}

// Returns an empty string when no path can be copied, so the caller's comparison fails instead of
// reading a null reference.
std::string posixPathOf(CFURLRef url) {
    Owned<CFStringRef> path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    EXPECT_TRUE(path);
    return path ? utf8Of(path.get()) : std::string();
}

// Passes true to resolve against any base URL; the buffer holds at most PATH_MAX bytes, including
// the NUL.
std::string representationOf(CFURLRef url) {
    UInt8 buffer[PATH_MAX];
    EXPECT_TRUE(CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer));
    return reinterpret_cast<const char *>(buffer);
}

using UrlFromRef = ScratchDir;

TEST_F(UrlFromRef, GivesThePathOfAnExistingItem) {
    const std::string items[] = {
        makeFile("plain.txt"),
        makeFile("caf\xC3\xA9 \xED\x95\x9C.txt"),
        makeDir("folder"),
        root(),
    };
    for (const std::string &path : items) {
        Owned<CFURLRef> url = urlFor(path);
        ASSERT_TRUE(url) << path;
        EXPECT_EQ(path, posixPathOf(url.get()));
        EXPECT_EQ(path, representationOf(url.get()));
    }
}

TEST_F(UrlFromRef, RootKeepsItsSlash) {
    Owned<CFURLRef> url = urlFor("/");
    EXPECT_EQ("/", posixPathOf(url.get()));
}

// A ref made while the file existed must be refused once the file is gone, as must a
// value-initialised ref and a null pointer.
TEST_F(UrlFromRef, RefusesRefsThatNameNothing) {
    const std::string path = makeFile("gone.txt");
    FSRef gone;
    ASSERT_EQ(noErr, makeRef(path, gone));
    std::filesystem::remove(path);
    EXPECT_EQ(nullptr, CFURLCreateFromFSRef(nullptr, &gone));

    FSRef zeroed{};
    EXPECT_EQ(nullptr, CFURLCreateFromFSRef(nullptr, &zeroed));
    EXPECT_EQ(nullptr, CFURLCreateFromFSRef(nullptr, nullptr));
}

TEST_F(UrlFromRef, OnlyThePosixStyleIsKnown) {
    Owned<CFURLRef> url = urlFor(root());
    EXPECT_EQ(nullptr, CFURLCopyFileSystemPath(url.get(), 1));
    EXPECT_EQ(nullptr, CFURLCopyFileSystemPath(nullptr, kCFURLPOSIXPathStyle));
}

using AppendComponent = ScratchDir;

// Appending needs only the name, not an existing item, and the call must not create the file.
TEST_F(AppendComponent, NamesAnItemNotYetMade) {
    const std::string folder = makeDir("out");
    Owned<CFURLRef> base = urlFor(folder);
    Owned<CFStringRef> name = str("new \xC3\xA9.txt");
    Owned<CFURLRef> url(CFURLCreateCopyAppendingPathComponent(nullptr, base.get(), name.get(), false));
    ASSERT_TRUE(url);
    EXPECT_EQ(folder + "/new \xC3\xA9.txt", posixPathOf(url.get()));
    EXPECT_EQ(folder + "/new \xC3\xA9.txt", representationOf(url.get()));
    EXPECT_FALSE(std::filesystem::exists(folder + "/new \xC3\xA9.txt"));
    // The base is left as it was.
    EXPECT_EQ(folder, posixPathOf(base.get()));
}

// Every component is appended both under the scratch root and under '/', so a doubled slash is
// caught in both. For example "a//b" must give root()+"/a/b", and under '/' just "/a/b" rather
// than "//a/b". A component that is empty or only slashes gives no URL.
TEST_F(AppendComponent, JoinsPartsWithSingleSlashes) {
    const struct {
        const char *component;
        const char *suffix; // nullptr: no URL
    } cases[] = {
        {"a", "/a"}, {"a/b", "/a/b"}, {"a/", "/a"}, {"/a", "/a"},
        {"a//b", "/a/b"}, {"", nullptr}, {"/", nullptr}, {"//", nullptr},
    };
    Owned<CFURLRef> base = urlFor(root());
    Owned<CFURLRef> rootUrl = urlFor("/");
    for (const auto &c : cases) {
        Owned<CFStringRef> component = str(c.component);
        Owned<CFURLRef> url(
            CFURLCreateCopyAppendingPathComponent(nullptr, base.get(), component.get(), true));
        Owned<CFURLRef> underRoot(
            CFURLCreateCopyAppendingPathComponent(nullptr, rootUrl.get(), component.get(), true));
        if (!c.suffix) {
            EXPECT_FALSE(url) << c.component;
            EXPECT_FALSE(underRoot) << c.component;
            continue;
        }
        ASSERT_TRUE(url) << c.component;
        ASSERT_TRUE(underRoot) << c.component;
        EXPECT_EQ(root() + c.suffix, posixPathOf(url.get()));
        EXPECT_EQ(c.suffix, posixPathOf(underRoot.get()));
    }
}

TEST_F(AppendComponent, RefusesComponentsThatCannotBeAPath) {
    Owned<CFURLRef> base = urlFor(root());
    const std::vector<UniChar> cases[] = {
        {'a', 0, 'b'},   // would name "a" once it reaches the file system
        {'a', 0xD800},   // not valid Unicode: no UTF-8 for it
    };
    for (const auto &units : cases) {
        Owned<CFStringRef> component = str(units);
        EXPECT_EQ(nullptr,
                  CFURLCreateCopyAppendingPathComponent(nullptr, base.get(), component.get(), false));
    }
    EXPECT_EQ(nullptr, CFURLCreateCopyAppendingPathComponent(nullptr, base.get(), nullptr, false));
    Owned<CFStringRef> a = str("a");
    EXPECT_EQ(nullptr, CFURLCreateCopyAppendingPathComponent(nullptr, nullptr, a.get(), false));
}

// With root() of length n, size is n+1. Capacity n fails, writes a NUL at the start and leaves
// index n untouched, while n+1 succeeds. A null buffer or a zero capacity also fails.
TEST_F(UrlFromRef, RepresentationNeedsRoomForTheNul) {
    Owned<CFURLRef> url = urlFor(root());
    const std::size_t size = root().size() + 1;
    std::vector<UInt8> buffer(size + 4, '#');
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url.get(), true, buffer.data(),
                                                  static_cast<CFIndex>(size - 1)));
    EXPECT_EQ('\0', buffer[0]);
    EXPECT_EQ('#', buffer[size - 1]);
    EXPECT_TRUE(CFURLGetFileSystemRepresentation(url.get(), true, buffer.data(),
                                                 static_cast<CFIndex>(size)));
    EXPECT_EQ(root(), reinterpret_cast<const char *>(buffer.data()));
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url.get(), true, nullptr, 100));
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url.get(), true, buffer.data(), 0));
}

} // namespace
