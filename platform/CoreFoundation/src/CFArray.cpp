/*
 * Implements the array over a vector of pointer-sized values, with retain and release callbacks
 * fixed when the array is made. Each C entry point converts its handle with as<CFArrayObject> and
 * returns 0 or NULL, or does nothing, when that gives null. Indices outside the allowed range are
 * likewise ignored. Values pass through keep on the way in and drop on the way out, and the
 * destructor drops every value still held.
 */
#include "Object.h"

#include <CoreFoundation/CFArray.h>

#include <new>
#include <vector>

using tcf::as;

namespace {

const void *retainValue(CFAllocatorRef, const void *value) { return CFRetain(value); }
void releaseValue(CFAllocatorRef, const void *value) { CFRelease(value); }

} // namespace

struct CFArrayObject : tcf::Object {
    static constexpr tcf::TypeTag kTag = tcf::TypeTag::Array;
    // Only retain and release are taken from the callbacks. With NULL callbacks both stay null, so
    // values are stored and removed untouched.
    explicit CFArrayObject(const CFArrayCallBacks *cb) : Object(kTag) {
        if (cb) {
            retain = cb->retain;
            release = cb->release;
        }
    }
    ~CFArrayObject() override {
        for (const void *v : values)
            drop(v);
    }

    // The callback always gets a null allocator, which retainValue ignores.
    const void *keep(const void *v) const { return retain ? retain(nullptr, v) : v; }
    void drop(const void *v) const {
        if (release)
            release(nullptr, v);
    }
    bool holds(CFIndex idx) const {
        return idx >= 0 && static_cast<std::size_t>(idx) < values.size();
    }

    CFArrayRetainCallBack retain = nullptr;
    CFArrayReleaseCallBack release = nullptr;
    std::vector<const void *> values;
};

extern "C" {

// Only the retain and release slots are filled. Description and equality stay null.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainValue, releaseValue, nullptr, nullptr};

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity,
                                       const CFArrayCallBacks *callBacks) {
    if (capacity < 0)
        return nullptr;
    // With nothrow new, a failed allocation returns NULL instead of throwing.
    auto *array = new (std::nothrow) CFArrayObject(callBacks);
    // Capacity only reserves room. For example, 8 reserves 8 slots, and push_back still grows the
    // vector past them.
    if (array && capacity > 0)
        array->values.reserve(static_cast<std::size_t>(capacity));
    return array;
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
    auto *array = as<CFArrayObject>(theArray);
    return array ? static_cast<CFIndex>(array->values.size()) : 0;
}

const void *CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
    auto *array = as<CFArrayObject>(theArray);
    return array && array->holds(idx) ? array->values[idx] : nullptr;
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void *value) {
    if (auto *array = as<CFArrayObject>(theArray))
        array->values.push_back(array->keep(value));
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value) {
    auto *array = as<CFArrayObject>(theArray);
    if (!array || idx < 0 || static_cast<std::size_t>(idx) > array->values.size())
        return;
    array->values.insert(array->values.begin() + idx, array->keep(value));
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value) {
    auto *array = as<CFArrayObject>(theArray);
    if (!array)
        return;
    // An index equal to the count appends. On a 3-value array, idx 3 pushes back, while 4 or -1
    // change nothing.
    if (idx >= 0 && static_cast<std::size_t>(idx) == array->values.size()) {
        array->values.push_back(array->keep(value));
    } else if (array->holds(idx)) {
        // Keep the new value before dropping the old one: they may be the same
        // object, whose last reference the array holds.
        const void *kept = array->keep(value);
        array->drop(array->values[idx]);
        array->values[idx] = kept;
    }
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx) {
    auto *array = as<CFArrayObject>(theArray);
    if (!array || !array->holds(idx))
        return;
    // The pointer is copied first because erase shifts the later values into its slot. It is
    // dropped only once it has left the vector.
    const void *value = array->values[idx];
    array->values.erase(array->values.begin() + idx);
    array->drop(value);
}

} // extern "C"
