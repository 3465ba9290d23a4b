// The header every object of this library starts with: a type tag and the
// reference count behind CFRetain/CFRelease.
#pragma once

#include <CoreFoundation/CFBase.h>

#include <atomic>
#include <cstdint>

namespace tcf {

enum class TypeTag : std::uint32_t { String = 1, Array, Url };

struct Object {
    explicit Object(TypeTag t) : tag(t) {}
    virtual ~Object() { magic = 0; }
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    static constexpr std::uint32_t kMagic = 0x54434630; // "TCF0"
    std::uint32_t magic = kMagic;
    TypeTag tag;
    std::atomic<CFIndex> refs{1};
};

// The object behind ref, or nullptr when ref is NULL or not one of ours.
// Stale or foreign pointers cannot be caught in general; the magic only
// turns the common mistakes into a refusal instead of memory corruption.
inline Object *objectOf(CFTypeRef ref) {
    auto *obj = static_cast<Object *>(const_cast<void *>(ref));
    return obj && obj->magic == Object::kMagic ? obj : nullptr;
}

// The object behind ref as T, or nullptr when it is of another type.
template <class T> T *as(CFTypeRef ref) {
    Object *obj = objectOf(ref);
    return obj && obj->tag == T::kTag ? static_cast<T *>(obj) : nullptr;
}

} // namespace tcf
