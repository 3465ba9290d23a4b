/*
 * Implements the shared helpers. PolicyTest gives each test its own rules path in a scratch folder
 * and puts it in AUTHORIZATION_POLICY until TearDown. Rights keeps items and their values alive
 * for as long as the set it hands out. holds and newRef wrap the library calls that the tests
 * repeat.
 */
#include "Support.h"

#include <cstdlib>

void PolicyTest::SetUp() {
    // Nothing writes the file here, so until writePolicy runs the path names a file that does not
    // exist.
    path_ = (scratch_ / "authorization.rules").string();
    ::setenv("AUTHORIZATION_POLICY", path_.c_str(), 1);
}

void PolicyTest::TearDown() {
    ::unsetenv("AUTHORIZATION_POLICY");
}

void PolicyTest::writePolicy(const std::string& rules) {
    testsupport::WriteFile(path_, rules);
}

Rights::Rights(std::initializer_list<const char*> names) {
    for (const char* n : names) items_.push_back(AuthorizationItem{n, 0, nullptr, 0});
}

Rights& Rights::withValue(size_t index, std::string value) {
    // Each value lives in its own heap string, so pointers stored in items stay valid when values_
    // grows; at() throws for an index past the named rights.
    values_.push_back(std::make_unique<std::string>(std::move(value)));
    items_.at(index).value = values_.back()->data();
    items_.at(index).valueLength = values_.back()->size();
    return *this;
}

const AuthorizationRights* Rights::get() {
    // Count and pointer are refreshed on each call; the returned set points into this object and
    // is valid only while it lives.
    set_.count = static_cast<UInt32>(items_.size());
    set_.items = items_.data();
    return &set_;
}

std::vector<std::string> names(const AuthorizationItemSet* set) {
    std::vector<std::string> out;
    // A null set yields an empty list instead of being read.
    for (UInt32 i = 0; set != nullptr && i < set->count; ++i) out.emplace_back(set->items[i].name);
    return out;
}

bool holds(AuthorizationRef ref, const char* right) {
    Rights r{right};
    // Default flags without ExtendRights evaluate nothing, so this reports only rights the
    // reference already holds.
    return AuthorizationCopyRights(ref, r.get(), nullptr, kAuthorizationFlagDefaults, nullptr) ==
           errAuthorizationSuccess;
}

AuthorizationRef newRef() {
    AuthorizationRef ref = nullptr;
    // EXPECT rather than ASSERT, so a failure is recorded but the caller still gets the returned
    // value and carries on.
    EXPECT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &ref), errAuthorizationSuccess);
    EXPECT_NE(ref, nullptr);
    return ref;
}
