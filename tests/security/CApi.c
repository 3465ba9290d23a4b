/* The header and the library used from C, as the plug-in's C parts use them. */
#include <Security/Authorization.h>

#include <stddef.h>
#include <string.h>

_Static_assert(offsetof(AuthorizationItem, valueLength) == 4, "valueLength follows the name");
_Static_assert(offsetof(AuthorizationItem, flags) == 12, "flags close the item");
_Static_assert(offsetof(AuthorizationItemSet, items) == 4, "items follow the count");

/* Creates a reference, hands it on as an external form and back, and frees
 * both; returns the first status that is not success. */
OSStatus securityRoundTripFromC(void) {
    AuthorizationRef ref = NULL, copy = NULL;
    AuthorizationExternalForm form;
    OSStatus status = AuthorizationCreate(NULL, kAuthorizationEmptyEnvironment, kAuthorizationFlagDefaults, &ref);
    if (status == errAuthorizationSuccess) status = AuthorizationMakeExternalForm(ref, &form);
    if (status == errAuthorizationSuccess) status = AuthorizationCreateFromExternalForm(&form, &copy);
    if (status == errAuthorizationSuccess) status = AuthorizationFree(copy, kAuthorizationFlagDefaults);
    if (status == errAuthorizationSuccess) status = AuthorizationFree(ref, kAuthorizationFlagDestroyRights);
    if (status == errAuthorizationSuccess && strcmp(kAuthorizationRightExecute, "system.privilege.admin") != 0)
        status = errAuthorizationInternal;
    return status;
}
