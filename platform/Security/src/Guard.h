// Keeps C++ exceptions from crossing into C callers.
#pragma once

#include <Security/Authorization.h>

#include <exception>

namespace security {

// Every flag defined in the header. Any other bit makes the calls return
// errAuthorizationInvalidFlags.
constexpr AuthorizationFlags kKnownFlags = kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights |
                                           kAuthorizationFlagPartialRights | kAuthorizationFlagDestroyRights |
                                           kAuthorizationFlagPreAuthorize;

template <class Body>
OSStatus guarded(Body body) noexcept {
    // Any exception from the body, such as a failed allocation, becomes errAuthorizationInternal,
    // so nothing escapes the noexcept.
    try {
        return body();
    } catch (...) {
        return errAuthorizationInternal;
    }
}

}  // namespace security
