// AuthorizationItemSetDWK: an ordered list of items. The set holds one host
// reference on every item it stores; Count mirrors the list's length after
// each change (the host may overwrite it, so the list is what counts).
#include "AuthorizationClasses.h"

namespace vostrel {

namespace {

// The set's list, created on first need; null when it cannot be made.
CFMutableArrayRef listFor(ItemSetData& d)
{
    if (!d.list)
        d.list = NewItemList();
    return d.list;
}

// The length of a list, as Count shows it.
int32_t countOf(CFArrayRef list) { return static_cast<int32_t>(CFArrayGetCount(list)); }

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
    HostObject item = ItemAt(d.list, index);
    // The caller gets a reference of its own; the set keeps its one.
    takeReference(item);
    return item;
}

void ItemSetSetItem(HostObject set, int32_t index, HostObject item)
{
    ItemSetData& d = ItemSet(set);
    CFMutableArrayRef list = listFor(d);
    if (!list)
        return;
    int32_t const n = countOf(list);
    if (index >= 0 && index < n) {
        // Take the new reference first: the item may be the one it replaces.
        takeReference(item);
        HostObject old = ItemAt(list, index);
        CFArraySetValueAtIndex(list, index, item);
        giveBack(old);
    } else if (index >= n && item) {
        // At or past the end the item is appended, whatever the index.
        takeReference(item);
        CFArrayAppendValue(list, item);
    }
    // A negative index touches no entry.
    d.count = countOf(list);
}

void ItemSetAppend(HostObject set, HostObject item)
{
    ItemSetData& d = ItemSet(set);
    CFMutableArrayRef list = listFor(d);
    if (!list)
        return;
    if (item) {
        takeReference(item);
        CFArrayAppendValue(list, item);
    }
    d.count = countOf(list);
}

void ItemSetRemove(HostObject set, int32_t index)
{
    ItemSetData& d = ItemSet(set);
    if (!d.list)
        return;
    if (index >= 0 && index < countOf(d.list)) {
        HostObject old = ItemAt(d.list, index);
        CFArrayRemoveValueAtIndex(d.list, index);
        giveBack(old);
    }
    d.count = countOf(d.list);
}

void ItemSetDestructor(HostObject set)
{
    ItemSetData& d = ItemSet(set);
    if (CFMutableArrayRef list = d.list) {
        // Forget the list first, so nothing reached from an item's release
        // can walk it half given back.
        d.list = nullptr;
        int32_t const n = countOf(list);
        for (int32_t i = 0; i < n; ++i)
            giveBack(ItemAt(list, i));
        CFRelease(list);
    }
    d.count = 0;
}

}
