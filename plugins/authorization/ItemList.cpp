/*
 * Wraps a CoreFoundation mutable array for the item sets and casts the void* handle back to it at
 * each call. Only ItemListAt checks its index; the others pass the index to CoreFoundation
 * unchanged.
 */
#include "ItemList.h"

#include <CoreFoundation/CoreFoundation.h>

namespace vostrel {

namespace {
CFMutableArrayRef array(void* list) { return static_cast<CFMutableArrayRef>(list); }
}

void* NewItemList()
{
    // No callbacks: the array holds plain pointers.
    return CFArrayCreateMutable(kCFAllocatorDefault, 10, nullptr);
}

void FreeItemList(void* list) { CFRelease(array(list)); }

int32_t ItemListCount(void* list) { return static_cast<int32_t>(CFArrayGetCount(array(list))); }

HostObject ItemListAt(void* list, int32_t index)
{
    // An index of -1, or one equal to the count (3 in a three-entry list), returns null without
    // reaching CoreFoundation.
    if (index < 0 || index >= ItemListCount(list))
        return nullptr;
    return static_cast<HostObject>(const_cast<void*>(CFArrayGetValueAtIndex(array(list), index)));
}

void ItemListAppend(void* list, HostObject item) { CFArrayAppendValue(array(list), item); }

void ItemListReplace(void* list, int32_t index, HostObject item) { CFArraySetValueAtIndex(array(list), index, item); }

void ItemListRemove(void* list, int32_t index) { CFArrayRemoveValueAtIndex(array(list), index); }

}
