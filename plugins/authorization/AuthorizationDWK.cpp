// AuthorizationDWK: one authorization reference. Each call that reaches the
// system sets LastError to -1 first, so -1 afterwards means it stopped
// before the system was asked.
#include "AuthorizationClasses.h"
#include "ItemSetConversions.h"

#include <cstdint>
#include <cstring>

namespace vostrel {

namespace {

constexpr int32_t kNotAsked = -1;
// The administrator right: SimpleAuthorize requests it, and the host sees it as
// kAuthorizationRightExecute.
constexpr char kAdminRight[] = "system.privilege.admin";

// Marks a reference the object made itself. Release 1 lets Close free it later, while a Handle the
// host writes with Release clear is never freed here.
void own(AuthorizationData& d, AuthorizationRef ref)
{
    d.handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ref));
    d.release = 1;
}

// Sets Authorized only on success; a refused request leaves it as it was, so an earlier grant
// still shows.
void recordRequest(AuthorizationData& d, OSStatus status)
{
    d.lastError = status;
    if (status == errAuthorizationSuccess)
        d.authorized = 1;
}

// The rights list SimpleAuthorize asks for: the administrator right alone.
AuthorizationItem adminItem{kAdminRight, 0, nullptr, 0};
// A single entry pointing at adminItem. Both live for the whole program, so every SimpleAuthorize
// call can point the system at them.
AuthorizationRights const adminRights{1, &adminItem};

}

// The string length leaves out the array's terminating NUL.
void AuthorizationConstructor(HostObject self)
{
    AuthorizationData& d = Authorization(self);
    d.rightExecute = BuildHostString(kAdminRight, static_cast<int32_t>(sizeof kAdminRight - 1), kEncodingASCII);
    d.flagDefaults = kAuthorizationFlagDefaults;
    d.flagExtendRights = kAuthorizationFlagExtendRights;
    d.flagInteractionAllowed = kAuthorizationFlagInteractionAllowed;
    d.flagPartialRights = kAuthorizationFlagPartialRights;
    d.flagDestroyRights = kAuthorizationFlagDestroyRights;
    d.flagPreAuthorize = kAuthorizationFlagPreAuthorize;
}

// Shared by the Close method and the destructor. The pipe goes first, then an owned reference: it
// is freed with default flags when KeepRights is set, so its rights stay with the system, and
// otherwise its rights are destroyed with it.
void Close(HostObject self)
{
    AuthorizationData& d = Authorization(self);
    if (d.streamHandle != 0)
        ClosePipe(d);
    // A reference the object did not create belongs to whoever wrote it.
    if (d.handle != 0 && d.release) {
        AuthorizationFree(RefOf(d), d.keepRights ? kAuthorizationFlagDefaults : kAuthorizationFlagDestroyRights);
        // Clearing both fields means a second Close, such as the destructor after an explicit
        // Close, does nothing.
        d.handle = 0;
        d.release = 0;
    }
}

// The old pipe and owned reference are closed before the system is asked, so a failed creation
// leaves Handle 0. The rights list points into the set's strings, and it is freed right after the
// call.
int32_t NewAuthorization(HostObject self, HostObject rights, int32_t flags)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kNotAsked;
    Close(self);
    AuthorizationRights* list = RightsFromItemSet(rights);
    AuthorizationRef ref = nullptr;
    OSStatus const status = AuthorizationCreate(list, kAuthorizationEmptyEnvironment,
                                                static_cast<AuthorizationFlags>(flags), &ref);
    d.lastError = status;
    FreeRights(list);
    // A success that hands back no reference still returns 0, with LastError 0.
    if (status != errAuthorizationSuccess || !ref)
        return 0;
    own(d, ref);
    return 1;
}

// A nil set gives no rights list.
int32_t SimpleNewAuthorization(HostObject self)
{
    return NewAuthorization(self, nullptr, kAuthorizationFlagDefaults);
}

int32_t NewAuthorizationFromExternalForm(HostObject self, HostString* s)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kNotAsked;
    // The old reference goes whatever the argument turns out to be.
    Close(self);
    // A nil string or any length other than kAuthorizationExternalFormLength returns 0, with
    // LastError still -1.
    if (!s || HostStringLength(s) != kAuthorizationExternalFormLength)
        return 0;
    AuthorizationExternalForm form;
    std::memcpy(form.bytes, HostStringText(s), sizeof form.bytes);
    AuthorizationRef ref = nullptr;
    OSStatus const status = AuthorizationCreateFromExternalForm(&form, &ref);
    d.lastError = status;
    if (status != errAuthorizationSuccess || !ref)
        return 0;
    own(d, ref);
    return 1;
}

// Works on whatever Handle holds, whether owned or written by the host. The bytes are returned
// marked as raw bytes, the form NewAuthorizationFromExternalForm takes back.
HostString* ExternalForm(HostObject self)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kNotAsked;
    AuthorizationExternalForm form{};
    OSStatus const status = AuthorizationMakeExternalForm(RefOf(d), &form);
    d.lastError = status;
    if (status != errAuthorizationSuccess)
        return nullptr;
    return BuildHostString(form.bytes, sizeof form.bytes, kEncodingBytes);
}

// Never leaves -1 in LastError. The system's item set is freed whether or not a host set could be
// built from it.
HostObject Info(HostObject self)
{
    AuthorizationData& d = Authorization(self);
    AuthorizationItemSet* info = nullptr;
    OSStatus const status = AuthorizationCopyInfo(RefOf(d), nullptr, &info);
    d.lastError = status;
    HostObject result = status == errAuthorizationSuccess ? NewItemSetFromRights(info) : nullptr;
    if (info)
        AuthorizationFreeItemSet(info);
    return result;
}

int32_t Available(HostObject) { return 1; }

// With no reference nothing is asked and outrights keeps its set. Otherwise the old set is given
// back first, so a refused request leaves it nil. A granted list becomes a new set, which is given
// back at once when no outrights is passed.
void AuthorizeOut(HostObject self, HostObject rights, int32_t flags, HostObject* outrights)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kNotAsked;
    if (d.handle == 0)
        return;
    if (outrights && *outrights) {
        REALUnlockObject(*outrights);
        *outrights = nullptr;
    }
    AuthorizationRights* list = RightsFromItemSet(rights);
    AuthorizationRights* granted = nullptr;
    OSStatus const status = AuthorizationCopyRights(RefOf(d), list, kAuthorizationEmptyEnvironment,
                                                    static_cast<AuthorizationFlags>(flags), &granted);
    FreeRights(list);
    if (granted) {
        HostObject set = NewItemSetFromRights(granted);
        if (outrights)
            *outrights = set;
        else if (set)
            REALUnlockObject(set);
        AuthorizationFreeItemSet(granted);
    }
    recordRequest(d, status);
}

void Authorize(HostObject self, HostObject rights, int32_t flags)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kNotAsked;
    if (d.handle == 0)
        return;
    AuthorizationRights* list = RightsFromItemSet(rights);
    OSStatus const status = AuthorizationCopyRights(RefOf(d), list, kAuthorizationEmptyEnvironment,
                                                    static_cast<AuthorizationFlags>(flags), nullptr);
    FreeRights(list);
    recordRequest(d, status);
}

void SimpleAuthorize(HostObject self)
{
    AuthorizationData& d = Authorization(self);
    d.lastError = kNotAsked;
    if (d.handle == 0)
        return;
    // Interaction lets the system prompt for credentials, and ExtendRights lets it grant a right
    // not yet held.
    AuthorizationFlags const flags
        = kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights | kAuthorizationFlagPreAuthorize;
    OSStatus const status
        = AuthorizationCopyRights(RefOf(d), &adminRights, kAuthorizationEmptyEnvironment, flags, nullptr);
    recordRequest(d, status);
}

}
