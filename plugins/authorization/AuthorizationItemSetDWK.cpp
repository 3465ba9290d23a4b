// AuthorizationItemSetDWK: an ordered list of items. The set holds one host
// reference on every item it stores; Count mirrors the list's length after
// each change (the host may overwrite it, so the list is what counts).
#include "AuthorizationClasses.h"
#include "ItemList.h"

namespace vostrel {

namespace {

// The set's list, created on first need; null when it cannot be made.
void* listFor(ItemSetData& d)
{
    if (!d.list)
        d.list = NewItemList();
    return d.list;
}

void takeReference(HostObject item)
{
    if (item)
        REALLockObject(item);
}

void giveBack(HostObject item)
{
    if (item)
        REALUnlockObject(item);
}

}

HostObject ItemSetGetItem(HostObject set, int32_t index)
{
    ItemSetData& d = ItemSet(set);
    if (!d.list)
        return nullptr;
    HostObject item = ItemListAt(d.list, index);
    // The caller gets a reference of its own; the set keeps its one.
    takeReference(item);
    return item;
}

void ItemSetSetItem(HostObject set, int32_t index, HostObject item)
{
    ItemSetData& d = ItemSet(set);
    void* list = listFor(d);
    if (!list)
        return;
    int32_t const n = ItemListCount(list);
    if (index >= 0 && index < n) {
        // Take the new reference first: the item may be the one it replaces.
        takeReference(item);
        HostObject old = ItemListAt(list, index);
        ItemListReplace(list, index, item);
        giveBack(old);
    } else if (index >= n && item) {
        // At or past the end the item is appended, whatever the index.
        takeReference(item);
        ItemListAppend(list, item);
    }
    // A negative index touches no entry.
    d.count = ItemListCount(list);
}

void ItemSetAppend(HostObject set, HostObject item)
{
    ItemSetData& d = ItemSet(set);
    void* list = listFor(d);
    if (!list)
        return;
    if (item) {
        takeReference(item);
        ItemListAppend(list, item);
    }
    d.count = ItemListCount(list);
}

void ItemSetRemove(HostObject set, int32_t index)
{
    ItemSetData& d = ItemSet(set);
    if (!d.list)
        return;
    if (index >= 0 && index < ItemListCount(d.list)) {
        HostObject old = ItemListAt(d.list, index);
        ItemListRemove(d.list, index);
        giveBack(old);
    }
    d.count = ItemListCount(d.list);
}

void ItemSetDestructor(HostObject set)
{
    ItemSetData& d = ItemSet(set);
    if (void* list = d.list) {
        // Forget the list first, so nothing reached from an item's release
        // can walk it half given back.
        d.list = nullptr;
        int32_t const n = ItemListCount(list);
        for (int32_t i = 0; i < n; ++i)
            giveBack(ItemListAt(list, i));
        FreeItemList(list);
    }
    d.count = 0;
}

}
