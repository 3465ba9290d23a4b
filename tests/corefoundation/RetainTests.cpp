/*
 * Checks that retain and release each move an object's reference count by one, for strings,
 * mutable arrays and URLs built from an FSRef, and that all three calls accept a null reference.
 */
#include "Support.h"

namespace {

TEST(Retain, CountsFollowRetainAndRelease) {
    CFStringRef s = CFStringCreateWithCString(nullptr, "x", kCFStringEncodingUTF8);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, CFGetRetainCount(s));
    EXPECT_EQ(s, CFRetain(s));
    EXPECT_EQ(2, CFGetRetainCount(s));
    CFRelease(s);
    EXPECT_EQ(1, CFGetRetainCount(s));
    CFRelease(s);
}

TEST(Retain, EveryKindOfObjectIsCounted) {
    FSRef root;
    ASSERT_EQ(noErr, cftest::makeRef("/", root));
    CFTypeRef objects[] = {
        CFStringCreateWithCString(nullptr, "x", kCFStringEncodingUTF8),
        CFArrayCreateMutable(nullptr, 0, nullptr),
        CFURLCreateFromFSRef(nullptr, &root),
    };
    for (CFTypeRef obj : objects) {
        ASSERT_NE(nullptr, obj);
        CFRetain(obj);
        EXPECT_EQ(2, CFGetRetainCount(obj));
        CFRelease(obj);
        EXPECT_EQ(1, CFGetRetainCount(obj));
        CFRelease(obj);
    }
}

TEST(Retain, NullIsHarmless) {
    EXPECT_EQ(nullptr, CFRetain(nullptr));
    CFRelease(nullptr);
    // A null reference reports a count of zero rather than failing.
    EXPECT_EQ(0, CFGetRetainCount(nullptr));
}

} // namespace
