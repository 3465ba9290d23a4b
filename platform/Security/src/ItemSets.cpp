/*
 * Keeps every item set handed to a caller in a table keyed by the set's own address, next to the
 * PublishedSet that owns the strings and bytes its items point into. publishItemSet adds an entry
 * and freeItemSet removes it, both under one mutex, so a set is freed only once and only if it
 * came from here.
 */
#include "ItemSets.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace security {
namespace {

// Owns the names and values the published items point into.
struct PublishedSet {
    AuthorizationItemSet set{};
    std::vector<OwnedItem> owned;
    std::vector<AuthorizationItem> items;
};

std::mutex mutex;
std::unordered_map<AuthorizationItemSet*, std::unique_ptr<PublishedSet>> published;

}  // namespace

AuthorizationItemSet* publishItemSet(std::vector<OwnedItem> items) {
    auto p = std::make_unique<PublishedSet>();
    p->owned = std::move(items);
    // Pointers into `owned` are taken only now that it no longer changes.
    for (OwnedItem& item : p->owned) {
        AuthorizationItem out{};
        // These pointers stay valid for as long as the PublishedSet lives: moving the unique_ptr
        // into the table later does not move the object it points to.
        out.name = item.name.c_str();
        out.valueLength = item.value.size();
        out.value = item.value.empty() ? nullptr : item.value.data();
        out.flags = item.flags;
        p->items.push_back(out);
    }
    p->set.count = static_cast<UInt32>(p->items.size());
    p->set.items = p->items.empty() ? nullptr : p->items.data();

    // The handle is the address of `set` inside the heap-allocated PublishedSet, so it stays the
    // same after `p` is moved into the table.
    AuthorizationItemSet* handle = &p->set;
    std::lock_guard<std::mutex> lock(mutex);
    published.emplace(handle, std::move(p));
    return handle;
}

bool freeItemSet(AuthorizationItemSet* set) {
    // Declared before the lock, so it is destroyed after the lock is released: the strings and
    // vectors are freed outside the mutex.
    std::unique_ptr<PublishedSet> doomed;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = published.find(set);
    if (it == published.end()) return false;
    doomed = std::move(it->second);
    published.erase(it);
    return true;
}

}  // namespace security
