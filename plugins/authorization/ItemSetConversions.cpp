#include "ItemSetConversions.h"

#include "AuthorizationClasses.h"

#include <cstdlib>
#include <cstring>

namespace vostrel {

namespace {

// Room behind the items, as the system's own callers leave.
constexpr size_t kSpareBytes = 100;

}

AuthorizationRights* RightsFromItemSet(HostObject set)
{
    if (!set)
        return nullptr;
    ItemSetData const& d = ItemSet(set);
    if (!d.list || d.count <= 0)
        return nullptr;
    auto* rights = static_cast<AuthorizationRights*>(std::calloc(1, sizeof(AuthorizationRights)));
    if (!rights)
        return nullptr;

    // Count can be written by the host: never walk, or size the block for,
    // more entries than the list holds.
    int32_t const listed = static_cast<int32_t>(CFArrayGetCount(d.list));
    size_t const n = static_cast<size_t>(d.count < listed ? d.count : listed);
    auto* items = static_cast<AuthorizationItem*>(std::calloc(1, n * sizeof(AuthorizationItem) + kSpareBytes));
    if (!items)
        return rights;

    UInt32 filled = 0;
    for (size_t i = 0; i < n; ++i) {
        HostObject item = ItemAt(d.list, static_cast<CFIndex>(i));
        if (!item)
            continue;
        ItemData const& it = Item(item);
        AuthorizationItem& out = items[filled++];
        // Bytes as the strings hold them; nil reads as empty text, never null.
        out.name = HostStringText(it.name);
        out.valueLength = static_cast<size_t>(HostStringLength(it.value));
        out.value = const_cast<char*>(HostStringText(it.value));
        out.flags = static_cast<UInt32>(it.flags);
    }
    rights->count = filled;
    rights->items = items;
    return rights;
}

void FreeRights(AuthorizationRights* rights)
{
    if (!rights)
        return;
    std::free(rights->items);
    std::free(rights);
}

HostObject NewItemSetFromRights(AuthorizationItemSet const* rights)
{
    if (!rights || rights->count == 0 || !rights->items)
        return nullptr;
    HostObject set = PluginNewInstance("AuthorizationItemSetDWK");
    if (!set)
        return nullptr;
    CFMutableArrayRef list = NewItemList();
    if (!list) {
        REALUnlockObject(set);
        return nullptr;
    }
    ItemSetData& d = ItemSet(set);
    d.list = list;

    for (UInt32 i = 0; i < rights->count; ++i) {
        AuthorizationItem const& right = rights->items[i];
        HostObject item = PluginNewInstance("AuthorizationItemDWK");
        if (!item)
            continue;
        ItemData& it = Item(item);
        if (right.name)
            it.name = BuildHostString(right.name, static_cast<int32_t>(std::strlen(right.name)), kEncodingUTF8);
        if (right.valueLength != 0)
            it.value = BuildHostString(right.value, static_cast<int32_t>(right.valueLength), kEncodingBytes);
        it.flags = static_cast<int32_t>(right.flags);
        // The list takes over the reference the item was created with.
        CFArrayAppendValue(list, item);
        d.count = static_cast<int32_t>(CFArrayGetCount(list));
    }
    return set;
}

}
