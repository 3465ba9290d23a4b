// The frame's start and its service wrappers, in the test program's own copy
// of the frame (started with CountingResolver).

#include "Support.h"

#include "PluginFrame.h"
#include "StringArray.h"

#include <gtest/gtest.h>

#include <functional>

using namespace plugin_host_test;

namespace {

// Each case needs a wrapper no other test of this program calls, so that its
// cache word starts empty: the authorization bundle's services.
struct WrapperCase {
    char const* service;
    // Calls the wrapper and tells whether the host's service ran.
    std::function<bool()> callReachesHost;
};

void PrintTo(WrapperCase const& c, std::ostream* os) { *os << c.service; }

class ServiceWrapper : public ::testing::TestWithParam<WrapperCase> {};

TEST_P(ServiceWrapper, AsksAgainWhileTheHostAnswersNullAndNeverOnceItAnswered)
{
    WrapperCase const& c = GetParam();
    int const before = CountingResolver::Lookups(c.service);
    CountingResolver::Withhold(c.service, 2);

    EXPECT_FALSE(c.callReachesHost());
    EXPECT_FALSE(c.callReachesHost());
    EXPECT_EQ(CountingResolver::Lookups(c.service), before + 2);

    EXPECT_TRUE(c.callReachesHost());
    EXPECT_TRUE(c.callReachesHost());
    EXPECT_TRUE(c.callReachesHost());
    EXPECT_EQ(CountingResolver::Lookups(c.service), before + 3);
}

fw::Ref<fw::StringArray> threeStrings()
{
    auto array = fw::New<fw::StringArray>();
    for (char const* s : {"a", "b", "c"})
        array->Append(fw::String(s));
    return array;
}

INSTANTIATE_TEST_SUITE_P(AuthorizationServices, ServiceWrapper,
    ::testing::Values(
        WrapperCase{"REALLockObject",
                    [] {
                        auto array = threeStrings();
                        REALLockObject(AsHost(array.get()));
                        bool const locked = array->refCount() == 2;
                        if (locked)
                            array->release();
                        return locked;
                    }},
        WrapperCase{"RuntimeUBound", [] { return RuntimeUBound(AsHost(threeStrings().get())) == 2; }},
        WrapperCase{"RuntimeDirectReadStringArray", [] {
                        auto s = fw::String::Adopt(RuntimeDirectReadStringArray(AsHost(threeStrings().get()), 1));
                        return s.view() == "b";
                    }}));

// What REALPluginMain did with a resolver.
int32_t reportedVersion = 0;
void recordVersion(int32_t version) { reportedVersion = version; }

void* resolverWithVersion(char const* name)
{
    return std::string_view(name) == "RegisterPluginVersion" ? reinterpret_cast<void*>(&recordVersion) : nullptr;
}

void* resolverWithNothing(char const*) { return nullptr; }

struct MainCase {
    char const* title;
    HostFunctionResolver resolver;
    int32_t expectedVersion;
};

void PrintTo(MainCase const& c, std::ostream* os) { *os << c.title; }

class PluginMain : public ::testing::TestWithParam<MainCase> {
protected:
    // Back to the resolver the rest of the program's tests use.
    void TearDown() override { REALPluginMain(&CountingResolver::Resolve); }
};

TEST_P(PluginMain, ReportsTheVersionWhenTheHostTakesItAndRegistersTheClasses)
{
    reportedVersion = 0;
    int const registrations = bundleClassRegistrations;
    REALPluginMain(GetParam().resolver);
    EXPECT_EQ(reportedVersion, GetParam().expectedVersion);
    EXPECT_EQ(bundleClassRegistrations, registrations + 1);
}

INSTANTIATE_TEST_SUITE_P(Resolvers, PluginMain,
    ::testing::Values(MainCase{"HostWithVersionService", resolverWithVersion, 9},
                      MainCase{"HostWithoutIt", resolverWithNothing, 0}));

}
