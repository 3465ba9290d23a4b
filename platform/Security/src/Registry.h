// Live authorization references and the sessions they share.
//
// A reference handed to callers is a number, not an address: a freed or
// made-up reference is looked up and refused instead of being followed.
// References made from an external form share the session (its rights) of the
// reference the form was made from; a session lives while any of its
// references does.
#pragma once

#include <Security/Authorization.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace security {

// What a session holds, copied out so it can be read without the lock.
struct Held {
    std::set<std::string> rights;
    // Login name of the user who answered yes on the terminal; empty if no one.
    std::string username;
};

// All calls are thread-safe. Reference arguments may be anything: unknown
// ones give nullopt/false/nullptr.
namespace registry {

// A reference to a new, empty session.
AuthorizationRef create();
bool live(AuthorizationRef ref);
bool release(AuthorizationRef ref, bool destroyRights);
std::optional<Held> held(AuthorizationRef ref);
// Adds rights (and the username, when given) to the reference's session.
bool grant(AuthorizationRef ref, const std::vector<std::string>& rights, const std::string* username);
bool externalize(AuthorizationRef ref, AuthorizationExternalForm& form);
// A new reference to the session the form names, or nullptr.
AuthorizationRef internalize(const AuthorizationExternalForm& form);

}  // namespace registry
}  // namespace security
