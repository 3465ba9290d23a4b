/*
 * Creates and tears down plug-in objects from a launcher declaration, a bundle's class record, or
 * both. The registry tracks each object's record, so finalize can call the record's destructor and
 * the C++ destructor can then release leftover String and object fields before untracking. A
 * declaration supplies construction and the init step; without one, the record's constructor is
 * called directly.
 */
#include "PluginObject.h"

#include "PluginRegistry.h"

#include "String.h"

#include <algorithm>
#include <utility>
#include <cstdint>
#include <new>

namespace fw {

namespace {

// The host's rule for String and object properties that it reads and writes
// itself: whatever they still hold when the plug-in's destructor has run is
// given back, so a field the plug-in does not clear is not leaked.
void ReleaseFieldReferences(PluginObject* object, PluginClassRecord const* record)
{
    char* data = reinterpret_cast<char*>(static_cast<Object*>(object)) + record->dataOffset;
    for (uint32_t i = 0; i < record->propertyCount; ++i) {
        PluginPropertyRecord const& p = record->properties[i];
        // Only properties whose two accessor words both equal kPluginNoAccessor, that have a type,
        // and whose pointer-sized field lies inside the record's data are cleared here.
        if (p.getter != kPluginNoAccessor || p.setter != kPluginNoAccessor || !p.type ||
            !FieldFits(*record, p, sizeof(void*)))
            continue;
        // Value types hold no reference. A "string" field releases a HostString, and every other
        // type is released as an Object.
        if (SameText(p.type, "integer") || SameText(p.type, "boolean") || SameText(p.type, "double") ||
            SameText(p.type, "single"))
            continue;
        void*& field = *reinterpret_cast<void**>(data + p.fieldOffset);
        void* held = std::exchange(field, nullptr);
        if (!held)
            continue;
        if (SameText(p.type, "string"))
            ReleaseHostString(static_cast<HostString*>(held));
        else
            static_cast<Object*>(held)->release();
    }
}

}

PluginObject::~PluginObject()
{
    // The record is looked up before untrack, which erases it; an untracked object releases no
    // fields.
    if (PluginClassRecord const* record = PluginRegistry::instance().classOf(this))
        ReleaseFieldReferences(this, record);
    PluginRegistry::instance().untrack(this);
}

void PluginObject::finalize() noexcept
{
    PluginClassRecord const* record = PluginRegistry::instance().classOf(this);
    if (record && record->destructor)
        record->destructor(reinterpret_cast<HostObject>(static_cast<Object*>(this)));
}

void DeclarePluginClass(PluginClassDeclaration const& declaration)
{
    PluginRegistry::instance().declare(declaration);
}

PluginClassRecord const* FindPluginClass(std::string_view name)
{
    return PluginRegistry::instance().findClass(name);
}

Ref<PluginObject> NewPluginObject(std::string_view className)
{
    PluginRegistry& registry = PluginRegistry::instance();
    PluginClassRecord const* record = registry.findClass(className);
    auto declaration = registry.findDeclaration(className);
    if (!record && !declaration)
        return nullptr;

    // The larger of the two sizes, so that neither the launcher nor the
    // plug-in can write past the end when they disagree.
    uint32_t dataSize = std::max(record ? record->dataSize : 0u, declaration ? declaration->dataSize : 0u);
    // Keeps the header-plus-data sum from wrapping where size_t is only 32 bits wide.
    if (dataSize > SIZE_MAX - kPluginObjectHeaderSize)
        throw std::bad_alloc();
    void* memory = Object::operator new(kPluginObjectHeaderSize + dataSize); // zeroed

    PluginObject* object = nullptr;
    try {
        object = declaration && declaration->construct ? declaration->construct(memory)
                                                       : new (memory) PluginObject();
    } catch (...) {
        Object::operator delete(memory);
        throw;
    }
    if (!object) {
        Object::operator delete(memory);
        return nullptr;
    }
    // Only objects with a bundle record are tracked, and tracking happens before the constructor
    // runs, so classOf already finds the record during it.
    if (record)
        registry.track(object, record);
    auto ref = Ref<PluginObject>::Adopt(object);

    if (declaration && declaration->init)
        declaration->init(object);
    else if (!declaration && record->constructor)
        record->constructor(reinterpret_cast<HostObject>(static_cast<Object*>(object)));
    return ref;
}

}
