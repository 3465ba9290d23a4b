/*
 * Decides which requested rights a reference may hold and records the new ones on its session.
 * obtainRights copies the session's held rights from the registry, then has readRequest copy and
 * check the whole request before anything is evaluated. It then walks the items in order:
 * duplicates are skipped, held rights pass, and the rest go through evaluate (flags, then the
 * policy rule, then a window prompt, then the terminal). Grants are collected locally and written
 * to the registry in one grant call, only after every item has passed, with the login name when a
 * user answered yes.
 */
#include "Rights.h"

#include "Policy.h"
#include "Registry.h"
#include "TerminalPrompt.h"
#include "WindowPrompt.h"

#include <algorithm>
#include <cerrno>
#include <pwd.h>
#include <set>
#include <string>
#include <unistd.h>

namespace security {
namespace {

// Copies and checks the caller's set before anything is evaluated, so a bad
// item late in the set cannot leave earlier rights half-granted.
OSStatus readRequest(const AuthorizationRights* rights, std::vector<OwnedItem>& out) {
    // A NULL or empty set is an empty request: success, with nothing added to out.
    if (rights == nullptr || rights->count == 0) return errAuthorizationSuccess;
    if (rights->items == nullptr) return errAuthorizationInvalidSet;
    out.reserve(rights->count);
    for (UInt32 i = 0; i < rights->count; ++i) {
        const AuthorizationItem& item = rights->items[i];
        if (item.name == nullptr || item.name[0] == '\0') return errAuthorizationInvalidSet;
        if (item.valueLength != 0 && item.value == nullptr) return errAuthorizationInvalidSet;
        OwnedItem copy;
        copy.name = item.name;
        const auto* bytes = static_cast<const unsigned char*>(item.value);
        copy.value.assign(bytes, bytes + item.valueLength);
        copy.flags = item.flags;
        out.push_back(std::move(copy));
    }
    return errAuthorizationSuccess;
}

// Starts with a 1024-byte buffer and doubles it on ERANGE (2048, 4096, … up to 1 MiB). At 1 MiB a
// further ERANGE falls through to the uid-as-digits fallback.
std::string loginName() {
    uid_t uid = ::getuid();
    std::vector<char> buffer(1024);
    for (;;) {
        passwd entry;
        passwd* found = nullptr;
        int rc = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc == 0 && found != nullptr) return found->pw_name;
        // No account entry (as in some containers): the uid still names the user.
        return std::to_string(uid);
    }
}

// Refused can be skipped under kAuthorizationFlagPartialRights; Failed always ends the whole call.
enum class Outcome { Granted, Refused, Failed };

// One right not yet held. `status` is set for Refused and Failed.
Outcome evaluate(const std::string& right, AuthorizationFlags flags, OSStatus& status, bool& askedUser) {
    // Without ExtendRights or PreAuthorize, any right not already held is denied before its policy
    // rule is looked at.
    if ((flags & (kAuthorizationFlagExtendRights | kAuthorizationFlagPreAuthorize)) == 0) {
        status = errAuthorizationDenied;
        return Outcome::Refused;
    }
    switch (ruleFor(right)) {
        case Rule::Allow:
            return Outcome::Granted;
        case Rule::Deny:
            status = errAuthorizationDenied;
            return Outcome::Refused;
        case Rule::Cancel:
            status = errAuthorizationCanceled;
            return Outcome::Failed;
        case Rule::Authenticate:
            break;
    }
    // Only a right whose rule is Authenticate reaches this check and the prompts.
    if ((flags & kAuthorizationFlagInteractionAllowed) == 0) {
        status = errAuthorizationInteractionNotAllowed;
        return Outcome::Refused;
    }
    // A display is where a desktop user is; the terminal only when there is none.
    switch (askInWindow(right)) {
        case WindowAnswer::Granted:
            askedUser = true;
            return Outcome::Granted;
        case WindowAnswer::Refused:
            status = errAuthorizationCanceled;
            return Outcome::Failed;
        case WindowAnswer::Failed:
            status = errAuthorizationInternal;
            return Outcome::Failed;
        case WindowAnswer::NoDisplay:
            break;
    }
    // Reached only when no display is usable. A missing or background terminal is Refused, so
    // partial rights can skip it; a "no" or end of input fails the call as canceled.
    switch (askOnTerminal(right)) {
        case Answer::Granted:
            askedUser = true;
            return Outcome::Granted;
        case Answer::NoTerminal:
            status = errAuthorizationInteractionNotAllowed;
            return Outcome::Refused;
        case Answer::Refused:
            break;
    }
    status = errAuthorizationCanceled;
    return Outcome::Failed;
}

}  // namespace

OSStatus obtainRights(AuthorizationRef ref, const AuthorizationRights* rights, AuthorizationFlags flags,
                      std::vector<OwnedItem>* authorized) {
    // Left empty when ref is NULL, so every right is evaluated.
    Held held;
    if (ref != nullptr) {
        std::optional<Held> h = registry::held(ref);
        if (!h) return errAuthorizationInvalidRef;
        held = std::move(*h);
    }

    std::vector<OwnedItem> request;
    if (OSStatus s = readRequest(rights, request); s != errAuthorizationSuccess) return s;

    const bool partial = (flags & kAuthorizationFlagPartialRights) != 0;
    std::vector<OwnedItem> result;
    std::vector<std::string> granted;
    bool askedUser = false;
    for (OwnedItem& item : request) {
        auto listed = [&](const OwnedItem& r) { return r.name == item.name; };
        // A name already accepted earlier in this call is dropped, so for a request of [a, a] the
        // result holds one a. A right skipped under partial rights is not listed, so its duplicate
        // is evaluated again.
        if (std::any_of(result.begin(), result.end(), listed)) continue;
        // Held rights, and rights granted earlier in this call, are not asked again.
        if (held.rights.count(item.name) == 0) {
            OSStatus status = errAuthorizationSuccess;
            switch (evaluate(item.name, flags, status, askedUser)) {
                case Outcome::Granted:
                    held.rights.insert(item.name);
                    granted.push_back(item.name);
                    break;
                case Outcome::Refused:
                    // Skipping leaves the item out of result, so authorized lists only what the
                    // reference holds.
                    if (partial) continue;
                    return status;
                case Outcome::Failed:
                    return status;
            }
        }
        result.push_back(std::move(item));
    }

    // A NULL ref, or a call that granted nothing new, leaves the registry untouched.
    if (ref != nullptr && !granted.empty()) {
        std::string user;
        // The username is passed only when a prompt answered yes; otherwise grant gets nullptr.
        if (askedUser) user = loginName();
        // The reference may have been freed while the user was being asked.
        if (!registry::grant(ref, granted, askedUser ? &user : nullptr)) return errAuthorizationInvalidRef;
    }
    // Every error return above leaves authorized as the caller passed it.
    if (authorized != nullptr) *authorized = std::move(result);
    return errAuthorizationSuccess;
}

}  // namespace security
