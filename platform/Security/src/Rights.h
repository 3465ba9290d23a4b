// Obtaining rights on a reference: the rules shared by AuthorizationCreate,
// AuthorizationCopyRights and AuthorizationExecuteWithPrivileges.
#pragma once

#include "ItemSets.h"

#include <Security/Authorization.h>

#include <vector>

namespace security {

// Evaluates `rights` (NULL or empty: nothing to do) for `ref` and keeps what
// was granted on its session. With ref NULL the rights are evaluated only.
// Grants nothing unless the whole call succeeds. `authorized`, when given,
// receives copies of the requested items the reference now holds.
OSStatus obtainRights(AuthorizationRef ref, const AuthorizationRights* rights, AuthorizationFlags flags,
                      std::vector<OwnedItem>* authorized);

}  // namespace security
