// The header compiles as C and the calls link with C names (CApi.c).
#include <Security/Authorization.h>

#include <gtest/gtest.h>

extern "C" OSStatus securityRoundTripFromC(void);

TEST(CApi, HeaderAndCallsWorkFromC) { EXPECT_EQ(securityRoundTripFromC(), errAuthorizationSuccess); }
