/*
 * Tests CFArray editing on mutable arrays. With no callbacks an array stores raw pointers, nulls
 * included, and must leave retain counts alone. With kCFTypeArrayCallBacks it retains each value
 * it stores and releases each one it drops or still holds when freed. contents() reads an array
 * back into a vector, so each check compares the whole result of a series of edits at once.
 */
#include "Support.h"

using cftest::Owned;

namespace {

using Values = std::vector<const void *>;

// Copies the values in index order, so one comparison checks both the count and the order.
Values contents(CFArrayRef a) {
    Values v;
    for (CFIndex i = 0; i < CFArrayGetCount(a); ++i)
        v.push_back(CFArrayGetValueAtIndex(a, i));
    return v;
}

// Plain pointers that are no CF objects: an array without callbacks must
// never hand them to CFRetain/CFRelease.
int slots[4];
const void *const A = &slots[0];
const void *const B = &slots[1];
const void *const C = &slots[2];
const void *const D = &slots[3];

// Insert and set accept an index equal to the count and add at the end.
TEST(ArrayWithoutCallBacks, EditsInPlaceAndKeepsNullValues) {
    Owned<CFMutableArrayRef> a(CFArrayCreateMutable(nullptr, 0, nullptr));
    ASSERT_TRUE(a);
    EXPECT_EQ(0, CFArrayGetCount(a.get()));

    CFArrayAppendValue(a.get(), A);
    CFArrayAppendValue(a.get(), nullptr);
    CFArrayAppendValue(a.get(), C);
    EXPECT_EQ((Values{A, nullptr, C}), contents(a.get()));

    // Traced from {A, nil, C}: D at 0 gives {D, A, nil, C}, B at 2 gives {D, A, B, nil, C}, and 5
    // equals the count, so nil is added at the end.
    CFArrayInsertValueAtIndex(a.get(), 0, D);
    CFArrayInsertValueAtIndex(a.get(), 2, B);
    CFArrayInsertValueAtIndex(a.get(), 5, nullptr); // at count: the end
    EXPECT_EQ((Values{D, A, B, nullptr, C, nullptr}), contents(a.get()));

    CFArraySetValueAtIndex(a.get(), 3, A);
    CFArraySetValueAtIndex(a.get(), 0, nullptr);
    // Index 6 equals the count, so D is appended rather than refused.
    CFArraySetValueAtIndex(a.get(), 6, D); // at count: appended
    EXPECT_EQ((Values{nullptr, A, B, A, C, nullptr, D}), contents(a.get()));

    // Each index counts after the previous removal: {nil,A,B,A,C,nil,D} loses 0 to give
    // {A,B,A,C,nil,D}, then 5 to give {A,B,A,C,nil}, then 2 to give {A,B,C,nil}.
    CFArrayRemoveValueAtIndex(a.get(), 0);
    CFArrayRemoveValueAtIndex(a.get(), 5);
    CFArrayRemoveValueAtIndex(a.get(), 2);
    EXPECT_EQ((Values{A, B, C, nullptr}), contents(a.get()));
    EXPECT_EQ(4, CFArrayGetCount(a.get()));
}

TEST(ArrayWithoutCallBacks, IndexesOutsideTheArrayChangeNothing) {
    Owned<CFMutableArrayRef> a(CFArrayCreateMutable(nullptr, 0, nullptr));
    CFArrayAppendValue(a.get(), A);
    CFArrayAppendValue(a.get(), B);
    const Values before{A, B};

    // With two values, 2 is still a valid index for insert and set, so their bad indexes start at
    // 3, while removal already refuses 2.
    for (CFIndex bad : {CFIndex(-1), CFIndex(3), CFIndex(100)}) {
        CFArrayInsertValueAtIndex(a.get(), bad, C);
        CFArraySetValueAtIndex(a.get(), bad, C);
        EXPECT_EQ(nullptr, CFArrayGetValueAtIndex(a.get(), bad)) << bad;
    }
    for (CFIndex bad : {CFIndex(-1), CFIndex(2), CFIndex(100)})
        CFArrayRemoveValueAtIndex(a.get(), bad);
    EXPECT_EQ(before, contents(a.get()));
}

TEST(ArrayWithoutCallBacks, GrowsPastItsCapacityAndRefusesANegativeOne) {
    Owned<CFMutableArrayRef> a(CFArrayCreateMutable(nullptr, 1, nullptr));
    CFArrayAppendValue(a.get(), A);
    CFArrayAppendValue(a.get(), B);
    EXPECT_EQ((Values{A, B}), contents(a.get()));
    EXPECT_EQ(nullptr, CFArrayCreateMutable(nullptr, -1, nullptr));
}

TEST(ArrayWithoutCallBacks, LeavesCFObjectCountsAlone) {
    Owned<CFStringRef> s = cftest::str("x");
    {
        Owned<CFMutableArrayRef> a(CFArrayCreateMutable(nullptr, 0, nullptr));
        CFArrayAppendValue(a.get(), s.get());
        CFArraySetValueAtIndex(a.get(), 0, s.get());
        CFArrayAppendValue(a.get(), s.get());
        CFArrayRemoveValueAtIndex(a.get(), 0);
        // Set, append and remove all leave s with the single reference that Owned holds.
        EXPECT_EQ(1, CFGetRetainCount(s.get()));
    }
    EXPECT_EQ(1, CFGetRetainCount(s.get()));
}

TEST(ArrayWithTypeCallBacks, RetainsWhatItHoldsAndReleasesWhatItDrops) {
    Owned<CFStringRef> s = cftest::str("s");
    Owned<CFStringRef> t = cftest::str("t");
    {
        Owned<CFMutableArrayRef> a(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        CFArrayAppendValue(a.get(), s.get());
        CFArrayInsertValueAtIndex(a.get(), 0, s.get());
        // Two slots plus the reference Owned holds make 3.
        EXPECT_EQ(3, CFGetRetainCount(s.get()));

        CFArraySetValueAtIndex(a.get(), 0, t.get()); // replaces one s
        EXPECT_EQ(2, CFGetRetainCount(s.get()));
        EXPECT_EQ(2, CFGetRetainCount(t.get()));

        // Index 1 holds the remaining s, so removing it leaves only Owned's reference.
        CFArrayRemoveValueAtIndex(a.get(), 1);
        EXPECT_EQ(1, CFGetRetainCount(s.get()));
    }
    // Releasing the array releases what it still held.
    EXPECT_EQ(1, CFGetRetainCount(t.get()));
}

TEST(ArrayWithTypeCallBacks, SettingTheValueItAlreadyHoldsKeepsItAlive) {
    Owned<CFMutableArrayRef> a(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFStringRef s = CFStringCreateWithCString(nullptr, "only", kCFStringEncodingUTF8);
    CFArrayAppendValue(a.get(), s);
    CFRelease(s); // the array holds the last reference
    // The array must retain the new value before it releases the old one; releasing first would
    // free s while it is being stored.
    CFArraySetValueAtIndex(a.get(), 0, s);
    EXPECT_EQ(1, CFGetRetainCount(s));
    EXPECT_EQ("only", cftest::utf8Of(static_cast<CFStringRef>(CFArrayGetValueAtIndex(a.get(), 0))));
}

} // namespace
