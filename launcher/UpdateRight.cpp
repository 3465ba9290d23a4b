/*
 * Asks the authorization service for the update right, letting it extend rights and prompt the
 * user; a cancel returns false silently, and any other error shows its code first.
 */
#include "UpdateRight.h"

#include "Constants.h"
#include "StringArray.h"
#include "TextFunctions.h"
#include "glue/VostrelClasses.h"

namespace tarnholt {

namespace {
constexpr int32_t kUserCanceled = -60006;
}

bool authorizeUpdate(fw::FolderItem* executable, fw::Object* parameters)
{
    // Neither argument is used; both are held while the request runs.
    fw::Ref<fw::Object> holdExecutable(executable), holdParameters(parameters);

    fw::Ref<AuthorizationDWK> auth = AuthorizationDWK::New();
    fw::Ref<AuthorizationItemSetDWK> rights = AuthorizationItemSetDWK::New();
    fw::Ref<AuthorizationItemDWK> item = AuthorizationItemDWK::New();

    fw::NonNil(item).setName(kUpdateRightName);
    fw::NonNil(rights).Append(item.get());

    // Without an authorization reference the request fails before any prompt.
    if (!fw::NonNil(auth).NewAuthorization(nullptr, auth->kAuthorizationFlagDefaults()))
        return false;

    auth->Authorize(rights.get(),
                    fw::BitwiseOr(auth->kAuthorizationFlagExtendRights(), auth->kAuthorizationFlagInteractionAllowed()));
    int32_t const status = auth->LastError();
    // A cancel is no error: Authorized() then reports whether the right was granted.
    if (status != 0 && status != kUserCanceled) {
        fw::RuntimeMsgBox(fw::RuntimeAddString("Error: ", fw::StringStrInt32(status)));
        return false;
    }
    // Letting the objects go frees the reference and destroys its rights.
    return auth->Authorized();
}

fw::Ref<fw::Object> NewEmptyStringArray() { return fw::New<fw::StringArray>(); }

}
