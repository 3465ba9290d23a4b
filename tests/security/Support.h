// Shared pieces of the authorization tests: a policy file per test, rights
// sets built from names, and owned item sets.
#pragma once

#include "support/ScopedNoDisplay.h"
#include "support/ScratchFolder.h"

#include <Security/Authorization.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Writes the rules into a fresh temp folder and points AUTHORIZATION_POLICY at
// it. The rights are asked for with no display, as on a terminal.
class PolicyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void writePolicy(const std::string& rules);
    std::string dir() const { return scratch_.path().string(); }
    const std::string& policyPath() const { return path_; }

private:
    testsupport::ScopedNoDisplay noDisplay_;
    testsupport::ScratchFolder scratch_;
    std::string path_;
};

// An AuthorizationRights that owns its items. Values, when given, point into
// strings owned here.
class Rights {
public:
    Rights(std::initializer_list<const char*> names);
    Rights& withValue(size_t index, std::string value);
    const AuthorizationRights* get();

private:
    std::vector<AuthorizationItem> items_;
    std::vector<std::unique_ptr<std::string>> values_;
    AuthorizationRights set_{};
};

struct FreeItemSet {
    void operator()(AuthorizationItemSet* set) const { AuthorizationFreeItemSet(set); }
};
using ItemSetPtr = std::unique_ptr<AuthorizationItemSet, FreeItemSet>;

// Names of a set's items in order.
std::vector<std::string> names(const AuthorizationItemSet* set);

// Whether the reference holds the right, asked without evaluating anything.
bool holds(AuthorizationRef ref, const char* right);

// A reference with nothing granted; fails the test if it cannot be made.
AuthorizationRef newRef();

// A made-up reference value that was never handed out.
inline AuthorizationRef madeUpRef() { return reinterpret_cast<AuthorizationRef>(uintptr_t{0x7fff1234}); }
