#pragma once

// Framework objects are intrusively reference-counted: the launcher, the
// framework and the plug-ins pass them to each other as raw pointers across a
// C boundary, so the count has to live inside the object.
//
// Every object starts with a 24-byte header (the vtable word, the count, the
// class, a weak-reference block and two spare words). Plug-in objects keep
// their instance data right behind it, at offset 24.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace fw {

class ClassInfo;

class Object {
public:
    Object() = default;
    Object(Object const&) = delete;
    Object& operator=(Object const&) = delete;
    virtual ~Object();

    void retain() noexcept { ++refCount_; }
    void release() noexcept;
    int32_t refCount() const noexcept { return refCount_; }

    // The framework class this object was created as; used for property
    // streams, events and casts by name.
    virtual ClassInfo const& classInfo() const;
    static ClassInfo const& Class();

    // Objects are allocated with room for instance data behind the header;
    // deallocation must not assume the static size.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* p) noexcept;

    struct WeakBlock {
        int32_t count;
        Object* object;
    };
    WeakBlock* weakBlock();

protected:
    // Runs once, with the object still whole, before the destructor; a class
    // that must call out while its object is alive (plug-in destructors)
    // overrides it.
    virtual void finalize() noexcept {}

private:
    int32_t refCount_ = 1;
    void const* reserved0_ = nullptr;
    WeakBlock* weak_ = nullptr;
    int32_t reserved1_ = 0;
    int32_t reserved2_ = 0;
};

#if defined(__i386__)
static_assert(sizeof(Object) == 24, "the object header is six words");
#endif

// A counted pointer. Adopt() takes over a reference the caller already owns
// (a new object, a plug-in result); the constructor from a raw pointer takes
// a reference of its own.
template<class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* p) noexcept : p_(p) { if (p_) p_->retain(); }
    Ref(Ref const& o) noexcept : p_(o.p_) { if (p_) p_->retain(); }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template<class U>
    Ref(Ref<U> const& o) noexcept : p_(o.get()) { if (p_) p_->retain(); }
    ~Ref() { if (p_) p_->release(); }

    Ref& operator=(Ref o) noexcept { std::swap(p_, o.p_); return *this; }

    static Ref Adopt(T* p) noexcept { Ref r; r.p_ = p; return r; }
    T* leak() noexcept { return std::exchange(p_, nullptr); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool operator==(Ref const& o) const noexcept { return p_ == o.p_; }

private:
    T* p_ = nullptr;
};

template<class T, class... Args>
Ref<T> New(Args&&... args) { return Ref<T>::Adopt(new T(std::forward<Args>(args)...)); }

// Does not keep its object alive; reads as null once the object is gone.
template<class T>
class WeakRef {
public:
    WeakRef() = default;
    explicit WeakRef(T* p) : block_(p ? p->weakBlock() : nullptr) { if (block_) ++block_->count; }
    WeakRef(WeakRef const& o) : block_(o.block_) { if (block_) ++block_->count; }
    WeakRef& operator=(WeakRef o) { std::swap(block_, o.block_); return *this; }
    ~WeakRef();

    Ref<T> lock() const { return Ref<T>(block_ ? static_cast<T*>(block_->object) : nullptr); }

private:
    Object::WeakBlock* block_ = nullptr;
};

void ReleaseWeakBlock(Object::WeakBlock* block) noexcept;

template<class T>
WeakRef<T>::~WeakRef() { ReleaseWeakBlock(block_); }

}
