// Obtaining rights: what each rule gives under each flag combination, sets of
// several rights, and rights kept on the reference.
#include "Children.h"
#include "Support.h"

#include <cstring>

namespace {

// Short names keep the outcome table readable.
constexpr AuthorizationFlags kExtend = kAuthorizationFlagExtendRights;
constexpr AuthorizationFlags kAsk = kAuthorizationFlagInteractionAllowed;
constexpr AuthorizationFlags kPartial = kAuthorizationFlagPartialRights;

struct OutcomeCase {
    const char* rule;
    AuthorizationFlags flags;
    OSStatus status;
    bool granted;
};

// Rows print as rule and numeric flags, since several rows share a rule.
std::ostream& operator<<(std::ostream& os, const OutcomeCase& c) {
    return os << c.rule << " flags=" << c.flags;
}

class RuleOutcome : public PolicyTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Each case runs without a controlling terminal, so "authenticate" can never
// reach the terminal the tests run in.
TEST_P(RuleOutcome, StatusAndWhatTheReferenceHolds) {
    const OutcomeCase& c = GetParam();
    // The file has a single line, so the rule applies directly to test.right.
    writePolicy(std::string("test.right ") + c.rule + "\n");

    // Status, holding and listing are folded into one string so that a single comparison covers
    // all three.
    std::optional<std::string> report = runWithoutTerminal([&] {
        AuthorizationRef ref = nullptr;
        AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &ref);
        Rights rights{"test.right"};
        AuthorizationRights* authorized = nullptr;
        OSStatus status = AuthorizationCopyRights(ref, rights.get(), nullptr, c.flags, &authorized);
        std::string listed = authorized == nullptr ? "none" : std::to_string(authorized->count);
        if (authorized != nullptr) AuthorizationFreeItemSet(authorized);
        return std::to_string(status) + " held=" + (holds(ref, "test.right") ? "yes" : "no") + " listed=" + listed;
    });

    ASSERT_TRUE(report.has_value());
    // Example: rule allow with PartialRights alone expects "0 held=no listed=0", since success is
    // 0 and nothing was granted, while any failure expects "listed=none".
    std::string expected = std::to_string(c.status) + " held=" + (c.granted ? "yes" : "no") + " listed=";
    if (c.status != errAuthorizationSuccess)
        expected += "none";
    else
        expected += c.granted ? "1" : "0";
    EXPECT_EQ(*report, expected);
}

// With PartialRights, a refused single right still returns success with an empty list, except
// under cancel; PreAuthorize alone also grants an allowed right.
INSTANTIATE_TEST_SUITE_P(
    Table, RuleOutcome,
    ::testing::Values(
        OutcomeCase{"allow", kExtend, errAuthorizationSuccess, true},
        OutcomeCase{"allow", kAuthorizationFlagPreAuthorize, errAuthorizationSuccess, true},
        OutcomeCase{"allow", kExtend | kAsk, errAuthorizationSuccess, true},
        // Without ExtendRights nothing is evaluated: only held rights count.
        OutcomeCase{"allow", kAuthorizationFlagDefaults, errAuthorizationDenied, false},
        OutcomeCase{"allow", kAsk, errAuthorizationDenied, false},
        OutcomeCase{"allow", kPartial, errAuthorizationSuccess, false},
        OutcomeCase{"deny", kExtend, errAuthorizationDenied, false},
        OutcomeCase{"deny", kExtend | kAsk, errAuthorizationDenied, false},
        OutcomeCase{"deny", kExtend | kPartial, errAuthorizationSuccess, false},
        OutcomeCase{"cancel", kExtend, errAuthorizationCanceled, false},
        // A cancel ends the call even when partial rights would do.
        OutcomeCase{"cancel", kExtend | kPartial, errAuthorizationCanceled, false},
        OutcomeCase{"authenticate", kExtend, errAuthorizationInteractionNotAllowed, false},
        // Interaction allowed, but there is no terminal to ask on.
        OutcomeCase{"authenticate", kExtend | kAsk, errAuthorizationInteractionNotAllowed, false},
        OutcomeCase{"authenticate", kExtend | kPartial, errAuthorizationSuccess, false},
        OutcomeCase{"authenticate", kExtend | kAsk | kPartial, errAuthorizationSuccess, false}));

class RightsTest : public PolicyTest {
protected:
    void SetUp() override {
        PolicyTest::SetUp();
        // Mixes granting, denying and cancelling rules so the tests can combine them in one
        // request.
        writePolicy("a allow\nb deny\nc allow\nd cancel\n");
        ref_ = newRef();
    }
    void TearDown() override {
        AuthorizationFree(ref_, kAuthorizationFlagDefaults);
        PolicyTest::TearDown();
    }
    AuthorizationRef ref_ = nullptr;
};

TEST_F(RightsTest, PartialRightsListsOnlyGrantedOnesWithCopiedValues) {
    Rights rights{"a", "b", "c"};
    // Item 0 gets a four-byte value with an embedded NUL, built with an explicit length so it is
    // not cut short; the value on b goes with a right that is refused.
    rights.withValue(0, std::string("v\0al", 4)).withValue(1, "refused");
    // Flags on c are set so the test can check that the copy carries them.
    rights.get()->items[2].flags = 7;

    AuthorizationRights* out = nullptr;
    ASSERT_EQ(AuthorizationCopyRights(ref_, rights.get(), nullptr, kExtend | kPartial, &out), errAuthorizationSuccess);
    ItemSetPtr owned(out);
    ASSERT_EQ(names(out), (std::vector<std::string>{"a", "c"}));

    const AuthorizationItem& a = out->items[0];
    // Different pointers show the library copied the name and the value instead of handing back
    // the caller's storage.
    EXPECT_NE(a.name, rights.get()->items[0].name);
    EXPECT_NE(a.value, rights.get()->items[0].value);
    ASSERT_EQ(a.valueLength, 4u);
    EXPECT_EQ(std::memcmp(a.value, "v\0al", 4), 0);
    // items[1] is c, which had no value, and its flags of 7 must come through.
    EXPECT_EQ(out->items[1].valueLength, 0u);
    EXPECT_EQ(out->items[1].flags, 7u);

    EXPECT_TRUE(holds(ref_, "a"));
    EXPECT_FALSE(holds(ref_, "b"));
    EXPECT_TRUE(holds(ref_, "c"));
}

// A call that fails grants nothing, not even the rights before the failing one.
TEST_F(RightsTest, FailedCallGrantsNothing) {
    struct Case {
        std::vector<const char*> request;
        AuthorizationFlags flags;
        OSStatus status;
    };
    // The failing rights: b is denied, d cancels even with PartialRights, and "unlisted" has no
    // line, so it falls to authenticate without the interaction flag.
    for (const Case& c : {Case{{"a", "b"}, kExtend, errAuthorizationDenied},
                          Case{{"a", "d"}, kExtend | kPartial, errAuthorizationCanceled},
                          Case{{"c", "a", "unlisted"}, kExtend, errAuthorizationInteractionNotAllowed}}) {
        std::vector<AuthorizationItem> items;
        for (const char* n : c.request) items.push_back({n, 0, nullptr, 0});
        AuthorizationRights set{static_cast<UInt32>(items.size()), items.data()};
        // Seeded with a non-null value so the check below proves failure writes null.
        AuthorizationRights* out = reinterpret_cast<AuthorizationRights*>(uintptr_t{0xdead});
        // The second requested name tells the cases apart in failure messages.
        EXPECT_EQ(AuthorizationCopyRights(ref_, &set, nullptr, c.flags, &out), c.status) << c.request[1];
        EXPECT_EQ(out, nullptr);
        // All cases share ref_, so a grant leaked by any earlier case would also fail these checks
        // in later cases.
        EXPECT_FALSE(holds(ref_, "a"));
        EXPECT_FALSE(holds(ref_, "c"));
    }
}

TEST_F(RightsTest, HeldRightsAreNotEvaluatedAgain) {
    Rights a{"a"};
    ASSERT_EQ(AuthorizationCopyRights(ref_, a.get(), nullptr, kExtend, nullptr), errAuthorizationSuccess);
    // With the rule now deny, the successes below can only come from the right already held.
    writePolicy("a deny\n");

    EXPECT_EQ(AuthorizationCopyRights(ref_, a.get(), nullptr, kExtend, nullptr), errAuthorizationSuccess);
    AuthorizationRights* out = nullptr;
    // Without ExtendRights the held right is still reported and listed.
    ASSERT_EQ(AuthorizationCopyRights(ref_, a.get(), nullptr, kAuthorizationFlagDefaults, &out),
              errAuthorizationSuccess);
    ItemSetPtr owned(out);
    EXPECT_EQ(names(out), (std::vector<std::string>{"a"}));
}

TEST_F(RightsTest, NothingRequestedSucceedsWithAnEmptySet) {
    AuthorizationRights empty{0, nullptr};
    // A null rights pointer and a zero-count set both request nothing; each must give a non-null
    // empty set that the caller frees.
    const AuthorizationRights* nothing[] = {nullptr, &empty};
    for (const AuthorizationRights* rights : nothing) {
        AuthorizationRights* out = nullptr;
        ASSERT_EQ(AuthorizationCopyRights(ref_, rights, nullptr, kAuthorizationFlagDefaults, &out),
                  errAuthorizationSuccess);
        ItemSetPtr owned(out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->count, 0u);
        EXPECT_EQ(out->items, nullptr);
    }
}

// References made apart do not share rights.
TEST_F(RightsTest, RightsStayWithTheirReference) {
    Rights a{"a"};
    ASSERT_EQ(AuthorizationCopyRights(ref_, a.get(), nullptr, kExtend, nullptr), errAuthorizationSuccess);
    // other is made after ref_ gained "a"; freeing it with DestroyRights must leave ref_'s right
    // in place.
    AuthorizationRef other = newRef();
    EXPECT_FALSE(holds(other, "a"));
    EXPECT_EQ(AuthorizationFree(other, kAuthorizationFlagDestroyRights), errAuthorizationSuccess);
    EXPECT_TRUE(holds(ref_, "a"));
}

class CreateTest : public PolicyTest {
protected:
    void SetUp() override {
        PolicyTest::SetUp();
        writePolicy("a allow\nb deny\n");
    }
};

TEST_F(CreateTest, GrantsRequestedRightsOnTheNewReference) {
    Rights a{"a"};
    AuthorizationRef ref = nullptr;
    ASSERT_EQ(AuthorizationCreate(a.get(), nullptr, kExtend, &ref), errAuthorizationSuccess);
    EXPECT_TRUE(holds(ref, "a"));
    EXPECT_EQ(AuthorizationFree(ref, kAuthorizationFlagDefaults), errAuthorizationSuccess);
}

TEST_F(CreateTest, RefusedRightsGiveNoReference) {
    Rights ab{"a", "b"};
    // "a" is allowed but "b" is denied, so the whole Create fails and must null the made-up value.
    AuthorizationRef ref = madeUpRef();
    EXPECT_EQ(AuthorizationCreate(ab.get(), nullptr, kExtend, &ref), errAuthorizationDenied);
    EXPECT_EQ(ref, nullptr);
}

TEST_F(CreateTest, WithoutAnOutPointerOnlyEvaluates) {
    struct Case {
        const char* right;
        OSStatus status;
    };
    for (const Case& c : {Case{"a", errAuthorizationSuccess}, Case{"b", errAuthorizationDenied}}) {
        Rights r{c.right};
        EXPECT_EQ(AuthorizationCreate(r.get(), nullptr, kExtend, nullptr), c.status) << c.right;
    }
    // No rights, no out pointer and default flags leave nothing to evaluate, and the call still
    // succeeds.
    EXPECT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, nullptr), errAuthorizationSuccess);
}

}  // namespace
