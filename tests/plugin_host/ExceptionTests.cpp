// Exceptions a bundle raises reach the launcher's glue through
// ThrowPendingException once the plug-in function has returned.

#include "Support.h"

#include "Date.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

#include <optional>

using namespace plugin_host_test;

namespace {

// What ThrowPendingException throws, if anything.
struct Thrown {
    std::string className;
    std::string message;
};

std::optional<Thrown> pendingThrow()
{
    try {
        fw::ThrowPendingException();
    } catch (fw::Exception const& e) {
        return Thrown{e.object().classInfo().name(), e.object().Message().str()};
    }
    return std::nullopt;
}

void raiseNil(HostString* message) { Entry<void(HostString*)>("RaiseNil(message As String)")(message); }

struct RaiseCase {
    char const* title;
    char const* message; // null: a nil string
    std::string expected;
};

void PrintTo(RaiseCase const& c, std::ostream* os) { *os << c.title; }

class RaiseFromBundle : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(RaiseFromBundle, ReachesThrowPendingExceptionWithItsMessage)
{
    LoadTestKit();
    fw::String message = GetParam().message ? fw::String(GetParam().message) : fw::String();
    raiseNil(message.get());
    auto thrown = pendingThrow();
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->className, "NilObjectException");
    EXPECT_EQ(thrown->message, GetParam().expected);
    EXPECT_FALSE(pendingThrow()) << "thrown once only";
}

INSTANTIATE_TEST_SUITE_P(Messages, RaiseFromBundle,
    ::testing::Values(RaiseCase{"WithText", "the archive is missing", "the archive is missing"},
                      RaiseCase{"WithNil", nullptr, ""}));

TEST(RaiseFromBundle, AnEarlierPendingRaiseWinsAndTheLaterOneIsStillSafeToFinish)
{
    LoadTestKit();
    fw::String first("first"), second("second");
    raiseNil(first.get());
    // The bundle sets the Message of the second exception after raising it,
    // while the host keeps the first as the pending one.
    raiseNil(second.get());
    auto thrown = pendingThrow();
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->message, "first");
}

TEST(RaiseException, ObjectThatIsNoExceptionIsNotThrown)
{
    auto* raise = HostService<void(HostObject)>("RuntimeRaiseException");
    // The raise takes over the caller's reference, whatever the object.
    raise(AsHost(fw::New<fw::Date>().leak()));
    raise(nullptr);
    EXPECT_FALSE(pendingThrow());
}

TEST(RaiseException, TakesOverTheCallersReference)
{
    auto* raise = HostService<void(HostObject)>("RuntimeRaiseException");
    fw::WeakRef<fw::RuntimeException> watch;
    {
        auto e = fw::New<fw::RuntimeException>();
        watch = fw::WeakRef<fw::RuntimeException>(e.get());
        raise(AsHost(e.leak()));
    }
    EXPECT_TRUE(pendingThrow());
    // Kept only until the next raise.
    raise(AsHost(fw::New<fw::IOException>().leak()));
    EXPECT_FALSE(watch.lock());
    pendingThrow();
}

}
