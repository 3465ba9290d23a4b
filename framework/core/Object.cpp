#include "Object.h"

#include "ClassInfo.h"

#include <cstdlib>
#include <new>

namespace fw {

Object::~Object()
{
    if (weak_) {
        weak_->object = nullptr;
        ReleaseWeakBlock(weak_);
    }
}

void Object::release() noexcept
{
    if (--refCount_ != 0)
        return;
    // Hold the object at one while finalize() calls out, so that references
    // taken and given back during it do not free it a second time.
    refCount_ = 1;
    finalize();
    delete this;
}

ClassInfo const& Object::classInfo() const { return Class(); }

ClassInfo const& Object::Class()
{
    static ClassInfo const info("Object", nullptr);
    return info;
}

void* Object::operator new(std::size_t size)
{
    void* p = std::calloc(1, size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void Object::operator delete(void* p) noexcept { std::free(p); }

Object::WeakBlock* Object::weakBlock()
{
    if (!weak_)
        weak_ = new WeakBlock{1, this};
    return weak_;
}

void ReleaseWeakBlock(Object::WeakBlock* block) noexcept
{
    if (block && --block->count == 0)
        delete block;
}

}
