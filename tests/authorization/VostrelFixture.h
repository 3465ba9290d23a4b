#pragma once

// What every test of the authorization bundle shares: the bundle loaded
// once per process behind the launcher's own glue, a policy file for the
// Security stand-in, small builders for items and sets, and the names the
// tests use for references and statuses.

#include "glue/VostrelClasses.h"
#include "support/ScopedNoDisplay.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>

namespace {

// Table cases show as their name in test listings. It stands in the unnamed
// namespace the test files keep their case types in, where googletest's
// printer looks for it.
template<class Case>
    requires requires(Case const& c) { c.name; }
void PrintTo(Case const& c, std::ostream* os)
{
    *os << c.name;
}

}

namespace vostreltest {

namespace fs = std::filesystem;

using ItemRef = fw::Ref<tarnholt::AuthorizationItemDWK>;
using SetRef = fw::Ref<tarnholt::AuthorizationItemSetDWK>;
using AuthRef = fw::Ref<tarnholt::AuthorizationDWK>;

// The statuses the Security stand-in answers with, as LastError shows them.
inline constexpr int32_t kInvalidSet = -60001;
inline constexpr int32_t kInvalidRef = -60002;
inline constexpr int32_t kDenied = -60005;
inline constexpr int32_t kCanceled = -60006;
inline constexpr int32_t kInteractionNotAllowed = -60007;

// Declares the launcher's classes and loads the plug-ins, once.
void LoadVostrel();

// Rules of the Security stand-in ("RIGHT allow|deny|cancel|authenticate" per
// line), named by AUTHORIZATION_POLICY while the object lives; meanwhile
// there is no display, so a right is asked for on the terminal only.
class Policy {
public:
    explicit Policy(std::string const& rules);
    ~Policy();
    Policy(Policy const&) = delete;
    Policy& operator=(Policy const&) = delete;

private:
    testsupport::ScopedNoDisplay noDisplay_;
    testsupport::ScratchFolder folder_;
};

// Loads the bundle before the suite.
class VostrelTest : public testing::Test {
protected:
    static void SetUpTestSuite() { LoadVostrel(); }
};

fw::Ref<tarnholt::AuthorizationItemDWK> NewItem(fw::String const& name, fw::String const& value = {}, int32_t flags = 0);
// A set holding the items in order (nullptr appends nothing).
fw::Ref<tarnholt::AuthorizationItemSetDWK> NewSet(std::initializer_list<tarnholt::AuthorizationItemDWK*> items);
// A set of new items with these names.
fw::Ref<tarnholt::AuthorizationItemSetDWK> RightsNamed(std::initializer_list<char const*> names);
// The Name of every item of the set, "<nil>" for a null entry, joined by ",".
std::string Names(tarnholt::AuthorizationItemSetDWK* set);

// An object holding a new reference (SimpleNewAuthorization succeeded).
fw::Ref<tarnholt::AuthorizationDWK> NewAuthorized();

}
