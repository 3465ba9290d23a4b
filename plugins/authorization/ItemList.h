// An item set's list: a CoreFoundation mutable array of item objects that
// neither retains nor releases them (the set counts its own references).
// Kept behind plain types because the CoreFoundation and Security headers
// each define SInt32 and OSStatus and cannot share a file.
#pragma once

#include "PluginInterface.h"

#include <cstdint>

namespace vostrel {

// A new empty list, or null.
void* NewItemList();
void FreeItemList(void* list);
int32_t ItemListCount(void* list);
// The entry at index (null for a null entry or an index outside the list).
HostObject ItemListAt(void* list, int32_t index);
void ItemListAppend(void* list, HostObject item);
void ItemListReplace(void* list, int32_t index, HostObject item);
void ItemListRemove(void* list, int32_t index);

}
