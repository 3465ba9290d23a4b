// AuthorizationCopyInfo without a user having answered: no username yet.
// The username after a "yes" on the terminal is covered in TerminalTest.
#include "Support.h"

namespace {

class InfoTest : public PolicyTest {
protected:
    void SetUp() override {
        PolicyTest::SetUp();
        writePolicy("a allow\n");
        ref_ = newRef();
    }
    void TearDown() override {
        AuthorizationFree(ref_, kAuthorizationFlagDefaults);
        PolicyTest::TearDown();
    }
    AuthorizationRef ref_ = nullptr;
};

// Rights granted by the rules file alone name no user.
TEST_F(InfoTest, EmptyUntilSomeoneAuthenticated) {
    Rights a{"a"};
    ASSERT_EQ(AuthorizationCopyRights(ref_, a.get(), nullptr, kAuthorizationFlagExtendRights, nullptr),
              errAuthorizationSuccess);
    for (const char* tag : {static_cast<const char*>(nullptr), "username"}) {
        AuthorizationItemSet* info = nullptr;
        ASSERT_EQ(AuthorizationCopyInfo(ref_, tag, &info), errAuthorizationSuccess);
        ItemSetPtr owned(info);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->count, 0u);
        EXPECT_EQ(info->items, nullptr);
    }
}

TEST_F(InfoTest, UnknownTagIsRefused) {
    for (const char* tag : {"password", "", "Username"}) {
        AuthorizationItemSet* info = reinterpret_cast<AuthorizationItemSet*>(uintptr_t{0xdead});
        EXPECT_EQ(AuthorizationCopyInfo(ref_, tag, &info), errAuthorizationInvalidTag) << tag;
        EXPECT_EQ(info, nullptr);
    }
}

}  // namespace
