// The C entry points other than AuthorizationExecuteWithPrivileges.
#include "Guard.h"
#include "ItemSets.h"
#include "Registry.h"
#include "Rights.h"

#include <Security/Authorization.h>

#include <cstring>

using namespace security;

namespace {

// Used both to match the requested tag and to name the item returned.
constexpr const char* kUsernameTag = "username";

}  // namespace

extern "C" {

OSStatus AuthorizationCreate(const AuthorizationRights* rights, const AuthorizationEnvironment* /*environment*/,
                             AuthorizationFlags flags, AuthorizationRef* authorization) {
    // Cleared before any check, including the flag check, so that every failing path leaves NULL
    // as the header promises.
    if (authorization != nullptr) *authorization = nullptr;
    if ((flags & ~kKnownFlags) != 0) return errAuthorizationInvalidFlags;
    return guarded([&]() -> OSStatus {
        // With nowhere to return a reference, the rights are only evaluated against a null
        // reference and nothing is registered.
        if (authorization == nullptr) return obtainRights(nullptr, rights, flags, nullptr);
        // The reference is registered before the rights are obtained.
        AuthorizationRef ref = registry::create();
        OSStatus status = obtainRights(ref, rights, flags, nullptr);
        if (status != errAuthorizationSuccess) {
            // It was never handed out, so it is its session's only reference: releasing it with
            // destroyRights clears the held rights and erases the session.
            registry::release(ref, true);
            return status;
        }
        *authorization = ref;
        return status;
    });
}

OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags) {
    return guarded([&]() -> OSStatus {
        // Liveness is checked before the flags, so a dead reference with bad flags reports
        // InvalidRef.
        if (!registry::live(authorization)) return errAuthorizationInvalidRef;
        if ((flags & ~kKnownFlags) != 0) return errAuthorizationInvalidFlags;
        // This can still fail if another thread freed the same reference after the liveness check;
        // that also reports InvalidRef.
        if (!registry::release(authorization, (flags & kAuthorizationFlagDestroyRights) != 0))
            return errAuthorizationInvalidRef;
        return errAuthorizationSuccess;
    });
}

OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const AuthorizationRights* rights,
                                 const AuthorizationEnvironment* /*environment*/, AuthorizationFlags flags,
                                 AuthorizationRights** authorizedRights) {
    if (authorizedRights != nullptr) *authorizedRights = nullptr;
    return guarded([&]() -> OSStatus {
        if (!registry::live(authorization)) return errAuthorizationInvalidRef;
        if ((flags & ~kKnownFlags) != 0) return errAuthorizationInvalidFlags;
        // Collects whatever obtainRights reports. It is published only on success, and only when
        // the caller asked for it; otherwise it is dropped. Unlike AuthorizationCreate, a failure
        // here leaves the reference alive.
        std::vector<OwnedItem> granted;
        OSStatus status = obtainRights(authorization, rights, flags, &granted);
        if (status == errAuthorizationSuccess && authorizedRights != nullptr)
            *authorizedRights = publishItemSet(std::move(granted));
        return status;
    });
}

OSStatus AuthorizationCopyInfo(AuthorizationRef authorization, AuthorizationString tag,
                               AuthorizationItemSet** info) {
    if (info != nullptr) *info = nullptr;
    return guarded([&]() -> OSStatus {
        // A copy made under the registry lock, so later grants do not change what this call
        // reports.
        std::optional<Held> held = registry::held(authorization);
        if (!held) return errAuthorizationInvalidRef;
        // Checked after the reference, so a dead reference with info NULL reports InvalidRef.
        if (info == nullptr) return errAuthorizationInvalidPointer;
        // Only NULL or "username" is accepted.
        if (tag != nullptr && std::strcmp(tag, kUsernameTag) != 0) return errAuthorizationInvalidTag;
        std::vector<OwnedItem> items;
        // With no username recorded, the result is an empty set (count 0, items NULL) and not an
        // error.
        if (!held->username.empty()) {
            OwnedItem user;
            user.name = kUsernameTag;
            // The value is the name's bytes without a terminating NUL: "alice" gives valueLength
            // 5.
            user.value.assign(held->username.begin(), held->username.end());
            items.push_back(std::move(user));
        }
        *info = publishItemSet(std::move(items));
        return errAuthorizationSuccess;
    });
}

OSStatus AuthorizationMakeExternalForm(AuthorizationRef authorization, AuthorizationExternalForm* extForm) {
    return guarded([&]() -> OSStatus {
        if (!registry::live(authorization)) return errAuthorizationInvalidRef;
        if (extForm == nullptr) return errAuthorizationInvalidPointer;
        // The reference may have been freed since the liveness check; that gives InvalidRef.
        if (!registry::externalize(authorization, *extForm)) return errAuthorizationInvalidRef;
        return errAuthorizationSuccess;
    });
}

OSStatus AuthorizationCreateFromExternalForm(const AuthorizationExternalForm* extForm,
                                             AuthorizationRef* authorization) {
    if (authorization != nullptr) *authorization = nullptr;
    return guarded([&]() -> OSStatus {
        if (extForm == nullptr || authorization == nullptr) return errAuthorizationInvalidPointer;
        // The result is a new handle on the same session as the one that was externalized; it has
        // to be freed on its own.
        AuthorizationRef ref = registry::internalize(*extForm);
        if (ref == nullptr) return errAuthorizationInvalidRef;
        *authorization = ref;
        return errAuthorizationSuccess;
    });
}

OSStatus AuthorizationFreeItemSet(AuthorizationItemSet* set) {
    return guarded([&]() -> OSStatus {
        // NULL, a set freed before, or a pointer this library never returned all give InvalidSet.
        return freeItemSet(set) ? errAuthorizationSuccess : errAuthorizationInvalidSet;
    });
}

}  // extern "C"
