// Bad references, pointers, sets and flags are refused without crashing.
#include "Children.h"
#include "Support.h"

#include <functional>

namespace {

using RefCall = std::function<OSStatus(AuthorizationRef)>;

// Pairs a label, used only in failure messages, with a call that takes the reference under test,
// so one loop can give every call the same bad reference.
struct RefCase {
    const char* call;
    RefCall run;
};

// Every call that takes a reference, with otherwise valid arguments.
std::vector<RefCase> refCalls() {
    static Rights rights{"a"};
    return {
        {"Free", [](AuthorizationRef r) { return AuthorizationFree(r, kAuthorizationFlagDefaults); }},
        {"Free destroying", [](AuthorizationRef r) { return AuthorizationFree(r, kAuthorizationFlagDestroyRights); }},
        {"CopyRights",
         [](AuthorizationRef r) {
             AuthorizationRights* out = nullptr;
             return AuthorizationCopyRights(r, rights.get(), nullptr, kAuthorizationFlagExtendRights, &out);
         }},
        {"CopyRights nothing",
         [](AuthorizationRef r) { return AuthorizationCopyRights(r, nullptr, nullptr, 0, nullptr); }},
        {"CopyInfo",
         [](AuthorizationRef r) {
             AuthorizationItemSet* info = nullptr;
             return AuthorizationCopyInfo(r, nullptr, &info);
         }},
        {"MakeExternalForm",
         [](AuthorizationRef r) {
             AuthorizationExternalForm form;
             return AuthorizationMakeExternalForm(r, &form);
         }},
        {"ExecuteWithPrivileges",
         [](AuthorizationRef r) { return AuthorizationExecuteWithPrivileges(r, "/bin/true", 0, nullptr, nullptr); }},
    };
}

class InvalidRefTest : public PolicyTest {
protected:
    void SetUp() override {
        PolicyTest::SetUp();
        writePolicy("a allow\nsystem.privilege.admin allow\n");
    }
};

TEST_F(InvalidRefTest, NullFreedAndMadeUpReferencesAreRefused) {
    AuthorizationRef freed = newRef();
    ASSERT_EQ(AuthorizationFree(freed, kAuthorizationFlagDefaults), errAuthorizationSuccess);
    // A reference made after the free must not bring the freed one back.
    AuthorizationRef live = newRef();

    // Each call is tried with three kinds of bad reference; the live one is never passed, so its
    // successful free at the end shows that none of the refused calls, the two Free cases
    // included, touched it.
    for (const RefCase& c : refCalls()) {
        EXPECT_EQ(c.run(nullptr), errAuthorizationInvalidRef) << c.call << " with NULL";
        EXPECT_EQ(c.run(freed), errAuthorizationInvalidRef) << c.call << " with a freed reference";
        EXPECT_EQ(c.run(madeUpRef()), errAuthorizationInvalidRef) << c.call << " with a made-up reference";
    }
    EXPECT_EQ(AuthorizationFree(live, kAuthorizationFlagDefaults), errAuthorizationSuccess);
    EXPECT_TRUE(noChildren());
}

TEST_F(InvalidRefTest, MissingOutPointersAreRefused) {
    AuthorizationRef ref = newRef();
    // A valid external form is made first so the "no out" case can fail only because of its
    // missing out pointer.
    AuthorizationExternalForm form{};
    ASSERT_EQ(AuthorizationMakeExternalForm(ref, &form), errAuthorizationSuccess);
    AuthorizationRef out = nullptr;

    struct Case {
        const char* call;
        OSStatus status;
    };
    // Each status is computed while the braced list is built, before the loop checks any of them;
    // each case passes null for exactly one pointer argument.
    for (const Case& c : {
             Case{"CopyInfo", AuthorizationCopyInfo(ref, nullptr, nullptr)},
             Case{"MakeExternalForm", AuthorizationMakeExternalForm(ref, nullptr)},
             Case{"CreateFromExternalForm no form", AuthorizationCreateFromExternalForm(nullptr, &out)},
             Case{"CreateFromExternalForm no out", AuthorizationCreateFromExternalForm(&form, nullptr)},
             Case{"ExecuteWithPrivileges no tool", AuthorizationExecuteWithPrivileges(ref, nullptr, 0, nullptr, nullptr)},
         }) {
        EXPECT_EQ(c.status, errAuthorizationInvalidPointer) << c.call;
    }
    EXPECT_EQ(AuthorizationFree(ref, kAuthorizationFlagDefaults), errAuthorizationSuccess);
}

TEST_F(InvalidRefTest, UnknownFlagsAreRefused) {
    AuthorizationRef ref = newRef();
    Rights a{"a"};
    // Bit 5 is taken by this test as an undefined flag; it is combined with a valid flag so only
    // the extra bit can cause the refusal.
    const AuthorizationFlags unknown = 1u << 5;
    // Seeded with a non-null value so the check below shows that the failed call writes null, not
    // that it left the pointer alone.
    AuthorizationRef created = madeUpRef();
    EXPECT_EQ(AuthorizationCreate(a.get(), nullptr, kAuthorizationFlagExtendRights | unknown, &created),
              errAuthorizationInvalidFlags);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(AuthorizationCopyRights(ref, a.get(), nullptr, kAuthorizationFlagExtendRights | unknown, nullptr),
              errAuthorizationInvalidFlags);
    EXPECT_FALSE(holds(ref, "a"));
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref, "/bin/true", 1u << 31, nullptr, nullptr),
              errAuthorizationInvalidFlags);
    // Free with an unknown bit must be refused too; the reference is then freed properly on the
    // next line.
    EXPECT_EQ(AuthorizationFree(ref, 1u << 31), errAuthorizationInvalidFlags);
    // Refused flags leave the reference alive.
    EXPECT_EQ(AuthorizationFree(ref, kAuthorizationFlagDefaults), errAuthorizationSuccess);
    EXPECT_TRUE(noChildren());
}

// Malformed rights sets, each after a right that would be granted, so a
// half-done call would show as a held right.
TEST_F(InvalidRefTest, MalformedRightsSetsAreRefusedWhole) {
    struct Case {
        const char* what;
        AuthorizationItem bad;
    };
    for (const Case& c : {Case{"NULL name", {nullptr, 0, nullptr, 0}}, Case{"empty name", {"", 0, nullptr, 0}},
                          Case{"length without value", {"b", 4, nullptr, 0}}}) {
        AuthorizationItem items[] = {{"a", 0, nullptr, 0}, c.bad};
        AuthorizationRights set{2, items};

        // A fresh reference per case keeps a grant leaked by an earlier case from affecting this
        // case's holds check.
        AuthorizationRef ref = newRef();
        AuthorizationRights* out = nullptr;
        EXPECT_EQ(AuthorizationCopyRights(ref, &set, nullptr, kAuthorizationFlagExtendRights, &out),
                  errAuthorizationInvalidSet)
            << c.what;
        EXPECT_EQ(out, nullptr);
        EXPECT_FALSE(holds(ref, "a")) << c.what;
        AuthorizationFree(ref, kAuthorizationFlagDefaults);

        AuthorizationRef created = madeUpRef();
        EXPECT_EQ(AuthorizationCreate(&set, nullptr, kAuthorizationFlagExtendRights, &created),
                  errAuthorizationInvalidSet)
            << c.what;
        EXPECT_EQ(created, nullptr);
    }

    // A count of 3 with a null items array is malformed in another way: the items themselves
    // cannot be read.
    AuthorizationRights noItems{3, nullptr};
    AuthorizationRef ref = newRef();
    EXPECT_EQ(AuthorizationCopyRights(ref, &noItems, nullptr, kAuthorizationFlagExtendRights, nullptr),
              errAuthorizationInvalidSet);
    AuthorizationFree(ref, kAuthorizationFlagDefaults);
}

// Only sets this library gave out can be freed, and only once.
TEST_F(InvalidRefTest, FreeItemSetRefusesSetsItDidNotGiveOut) {
    AuthorizationRef ref = newRef();
    AuthorizationItemSet* info = nullptr;
    // This set comes from the library, so the first free succeeds and the second free on the same
    // pointer must be refused.
    ASSERT_EQ(AuthorizationCopyInfo(ref, nullptr, &info), errAuthorizationSuccess);
    EXPECT_EQ(AuthorizationFreeItemSet(info), errAuthorizationSuccess);
    EXPECT_EQ(AuthorizationFreeItemSet(info), errAuthorizationInvalidSet);

    AuthorizationItem item{"a", 0, nullptr, 0};
    // A set built on the stack by the caller was never given out, so FreeItemSet must refuse it,
    // as it must refuse null.
    AuthorizationItemSet callers{1, &item};
    EXPECT_EQ(AuthorizationFreeItemSet(&callers), errAuthorizationInvalidSet);
    EXPECT_EQ(AuthorizationFreeItemSet(nullptr), errAuthorizationInvalidSet);
    AuthorizationFree(ref, kAuthorizationFlagDefaults);
}

}  // namespace
