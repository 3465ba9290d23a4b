// Item sets to and from Authorization Services' rights lists.
#pragma once

#include "PluginInterface.h"

#include <Security/Authorization.h>

namespace vostrel {

// A new rights list of the set's non-null items, or null for a nil or empty
// set. Its names and values point into the items' strings, so it is good
// for one call while the set stays unchanged. Free it with FreeRights.
AuthorizationRights* RightsFromItemSet(HostObject set);
void FreeRights(AuthorizationRights* rights);

// A new set (one reference for the caller) of new items made from the
// list, or nil for a null or empty list. The list is left alone.
HostObject NewItemSetFromRights(AuthorizationItemSet const* rights);

}
