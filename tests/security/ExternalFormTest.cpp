// External forms and the session that references made from them share.
#include "Support.h"

#include <cstring>

namespace {

// Each test starts with a policy allowing x and y, original_ holding x, and form_ holding
// original_'s external form.
class ExternalFormTest : public PolicyTest {
protected:
    void SetUp() override {
        PolicyTest::SetUp();
        writePolicy("x allow\ny allow\n");
        original_ = newRef();
        Rights x{"x"};
        ASSERT_EQ(AuthorizationCopyRights(original_, x.get(), nullptr, kAuthorizationFlagExtendRights, nullptr),
                  errAuthorizationSuccess);
        ASSERT_EQ(AuthorizationMakeExternalForm(original_, &form_), errAuthorizationSuccess);
    }
    void TearDown() override {
        // Tests that free original_ themselves set it to null, so it is not freed twice.
        if (original_ != nullptr) AuthorizationFree(original_, kAuthorizationFlagDefaults);
        PolicyTest::TearDown();
    }
    AuthorizationRef internalize() {
        AuthorizationRef ref = nullptr;
        // EXPECT rather than ASSERT, since gtest's ASSERT only works in void functions; a failure
        // returns null to the caller.
        EXPECT_EQ(AuthorizationCreateFromExternalForm(&form_, &ref), errAuthorizationSuccess);
        return ref;
    }

    AuthorizationRef original_ = nullptr;
    AuthorizationExternalForm form_{};
};

TEST_F(ExternalFormTest, RoundTripSharesRightsBothWays) {
    AuthorizationRef copy = internalize();
    ASSERT_NE(copy, nullptr);
    // A distinct reference that shares the session, hence the right x.
    EXPECT_NE(copy, original_);
    EXPECT_TRUE(holds(copy, "x"));

    Rights y{"y"};
    ASSERT_EQ(AuthorizationCopyRights(copy, y.get(), nullptr, kAuthorizationFlagExtendRights, nullptr),
              errAuthorizationSuccess);
    // A right gained through the copy shows on the original, so rights live in the session, not
    // the reference.
    EXPECT_TRUE(holds(original_, "y"));

    AuthorizationExternalForm again{};
    ASSERT_EQ(AuthorizationMakeExternalForm(copy, &again), errAuthorizationSuccess);
    // The form names the session, so either reference yields the same bytes.
    EXPECT_EQ(std::memcmp(again.bytes, form_.bytes, sizeof again.bytes), 0);
    EXPECT_EQ(AuthorizationFree(copy, kAuthorizationFlagDefaults), errAuthorizationSuccess);
}

TEST_F(ExternalFormTest, FreeKeepsRightsForTheOtherReferences) {
    AuthorizationRef copy = internalize();
    ASSERT_EQ(AuthorizationFree(original_, kAuthorizationFlagDefaults), errAuthorizationSuccess);
    original_ = nullptr;
    // Freeing one reference with default flags leaves the session and its rights to the others.
    EXPECT_TRUE(holds(copy, "x"));
    // The session is still live, so the form still names it.
    AuthorizationRef third = internalize();
    EXPECT_TRUE(holds(third, "x"));
    AuthorizationFree(third, kAuthorizationFlagDefaults);
    AuthorizationFree(copy, kAuthorizationFlagDefaults);
}

TEST_F(ExternalFormTest, DestroyRightsTakesThemFromEveryReference) {
    AuthorizationRef copy = internalize();
    // DestroyRights ends the rights for the whole session, not just this reference.
    ASSERT_EQ(AuthorizationFree(original_, kAuthorizationFlagDestroyRights), errAuthorizationSuccess);
    original_ = nullptr;
    EXPECT_FALSE(holds(copy, "x"));
    AuthorizationFree(copy, kAuthorizationFlagDefaults);
}

TEST_F(ExternalFormTest, FormOfAnEndedSessionNamesNothing) {
    ASSERT_EQ(AuthorizationFree(original_, kAuthorizationFlagDefaults), errAuthorizationSuccess);
    original_ = nullptr;
    // ref starts from madeUpRef rather than null, so the check below tests what the call wrote.
    AuthorizationRef ref = madeUpRef();
    EXPECT_EQ(AuthorizationCreateFromExternalForm(&form_, &ref), errAuthorizationInvalidRef);
    EXPECT_EQ(ref, nullptr);
}

TEST_F(ExternalFormTest, SeparateReferencesHaveSeparateForms) {
    AuthorizationRef other = newRef();
    AuthorizationExternalForm otherForm{};
    ASSERT_EQ(AuthorizationMakeExternalForm(other, &otherForm), errAuthorizationSuccess);
    // Separate sessions must not share a form, or one could reach the other's rights.
    EXPECT_NE(std::memcmp(otherForm.bytes, form_.bytes, sizeof form_.bytes), 0);
    AuthorizationRef fromOther = nullptr;
    ASSERT_EQ(AuthorizationCreateFromExternalForm(&otherForm, &fromOther), errAuthorizationSuccess);
    // The other session never gained x.
    EXPECT_FALSE(holds(fromOther, "x"));
    AuthorizationFree(fromOther, kAuthorizationFlagDefaults);
    AuthorizationFree(other, kAuthorizationFlagDefaults);
}

// Bytes that do not name a live session: made up, or a real form with one
// byte changed anywhere in it.
TEST_F(ExternalFormTest, WrongBytesNameNothing) {
    // Two made-up forms plus one per byte; a form of N bytes gives N + 2 cases.
    std::vector<std::pair<std::string, AuthorizationExternalForm>> cases;
    AuthorizationExternalForm zeros{};
    cases.emplace_back("zeros", zeros);
    AuthorizationExternalForm ones;
    std::memset(ones.bytes, 0xff, sizeof ones.bytes);
    cases.emplace_back("ones", ones);
    // original_ stays live here, so any accepted case would come from the changed bytes alone.
    for (size_t i = 0; i < sizeof form_.bytes; ++i) {
        AuthorizationExternalForm changed = form_;
        // Each changed form differs from form_ in exactly one bit.
        changed.bytes[i] ^= 0x01;
        cases.emplace_back("byte " + std::to_string(i), changed);
    }
    for (auto& [name, bytes] : cases) {
        AuthorizationRef ref = madeUpRef();
        EXPECT_EQ(AuthorizationCreateFromExternalForm(&bytes, &ref), errAuthorizationInvalidRef) << name;
        EXPECT_EQ(ref, nullptr) << name;
    }
}

}  // namespace
