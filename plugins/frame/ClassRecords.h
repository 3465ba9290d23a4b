// The records a bundle registers, written word by word in one place, and an
// object's instance data found through its class record. Each bundle then
// states only what is its own: names, declarations, functions and flags.
#pragma once

#include "PluginInterface.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace plugin_frame {

// A function's address for a record word.
template<class F>
void* Function(F* f)
{
    return reinterpret_cast<void*>(f);
}

// A property without accessor functions: the host reads and writes the
// field at `offset` in the instance data itself.
inline PluginPropertyRecord FieldProperty(char const* name, char const* type, uint32_t offset, uint32_t flags = 0)
{
    return {nullptr, name, type, flags, kPluginNoAccessor, kPluginNoAccessor, offset, {0, 0, 0}};
}

// What a class record says; whatever is left out stays 0 or null.
struct ClassRecordParts {
    char const* name = nullptr;
    uint32_t dataSize = 0;
    PluginObjectFunction constructor = nullptr;
    PluginObjectFunction destructor = nullptr;
    std::span<PluginPropertyRecord> properties = {};
    std::span<PluginMethodRecord> methods = {};
    std::span<PluginConstantRecord> constants = {};
    std::span<PluginMethodRecord> sharedMethods = {};
    uint32_t flags = 0;
};

// The record of a class of this interface version, with no superclass. The
// host fills in the data offset when the class is registered, so the record
// must stay writable.
constexpr PluginClassRecord ClassRecord(ClassRecordParts const& parts)
{
    PluginClassRecord r{};
    r.version = kPluginInterfaceVersion;
    r.name = parts.name;
    r.dataSize = parts.dataSize;
    r.constructor = parts.constructor;
    r.destructor = parts.destructor;
    r.properties = parts.properties.data();
    r.propertyCount = static_cast<uint32_t>(parts.properties.size());
    r.methods = parts.methods.data();
    r.methodCount = static_cast<uint32_t>(parts.methods.size());
    r.constants = parts.constants.data();
    r.constantCount = static_cast<uint32_t>(parts.constants.size());
    r.flags = parts.flags;
    r.sharedMethods = parts.sharedMethods.data();
    r.sharedMethodCount = static_cast<uint32_t>(parts.sharedMethods.size());
    return r;
}

// An object's instance data, at the offset the host wrote into its class
// record (read at every call, as the host may place it anywhere).
template<class Data>
Data& InstanceData(HostObject object, PluginClassRecord const& record)
{
    return *reinterpret_cast<Data*>(reinterpret_cast<char*>(object) + record.dataOffset);
}

}
