// Item sets handed out to callers and freed by AuthorizationFreeItemSet.
//
// Every set given out is remembered, so freeing a set twice or freeing one the
// library never made is refused instead of corrupting the heap.
#pragma once

#include <Security/Authorization.h>

#include <string>
#include <vector>

namespace security {

struct OwnedItem {
    std::string name;
    std::vector<unsigned char> value;
    UInt32 flags = 0;
};

// A new set holding copies of the items; count 0 and items NULL when empty.
AuthorizationItemSet* publishItemSet(std::vector<OwnedItem> items);

// False when the set was not given out by publishItemSet or is already freed.
bool freeItemSet(AuthorizationItemSet* set);

}  // namespace security
