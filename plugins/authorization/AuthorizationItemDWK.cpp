// AuthorizationItemDWK: one right. The host reads and writes its fields; the
// bundle only gives back the item's string references when it goes.
#include "AuthorizationClasses.h"

namespace vostrel {

void ItemDestructor(HostObject item)
{
    ItemData& d = Item(item);
    if (d.name)
        REALUnlockString(d.name);
    d.name = nullptr;
    if (d.value)
        REALUnlockString(d.value);
    d.value = nullptr;
}

}
