#pragma once

// What the plug-in host knows (internal to the framework): the class records
// bundles registered, the classes the launcher declared, the entry points
// made from both, and which record each live plug-in object belongs to.
//
// Records stay owned by their bundles, which are never unloaded, so keeping
// pointers to them is safe for the life of the process.

#include "Object.h"
#include "PluginObject.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <strings.h>

namespace fw {

class PluginRegistry {
public:
    static PluginRegistry& instance();

    // False (and nothing registered) for a record without a name or a name
    // already registered. dataOffset is written in every case: a bundle reads
    // its instance data there whatever the host thought of the record.
    bool registerClass(PluginClassRecord* record);
    // A global function; its key is its declaration.
    bool registerGlobalMethod(PluginMethodRecord* method);
    void declare(PluginClassDeclaration declaration);

    PluginClassRecord* findClass(std::string_view name) const;
    std::shared_ptr<PluginClassDeclaration const> findDeclaration(std::string_view name) const;
    void* findEntrypoint(std::string_view key) const;

    void track(Object const* object, PluginClassRecord const* record);
    void untrack(Object const* object);
    // The record of a plug-in object's class; null for any other object.
    PluginClassRecord const* classOf(Object const* object) const;

private:
    PluginRegistry() = default;
    // The first function registered under a key keeps it.
    void addEntrypoint(std::string key, void* function);

    mutable std::mutex mutex_;
    std::map<std::string, PluginClassRecord*, std::less<>> classes_;
    std::map<std::string, std::shared_ptr<PluginClassDeclaration const>, std::less<>> declarations_;
    std::map<std::string, void*, std::less<>> entrypoints_;
    std::unordered_map<Object const*, PluginClassRecord const*> instances_;
};

// True for a getter or setter word that holds a function to call (not null,
// not kPluginNoAccessor).
inline bool IsAccessorFunction(void* word) { return word && word != kPluginNoAccessor; }

// Names and types in records match without regard to letter case; a missing
// one matches nothing.
inline bool SameText(char const* a, char const* b) { return a && b && strcasecmp(a, b) == 0; }

// True when a property's field of `size` bytes lies inside the instance data
// its class record declares.
inline bool FieldFits(PluginClassRecord const& record, PluginPropertyRecord const& p, size_t size)
{
    return p.fieldOffset <= record.dataSize && record.dataSize - p.fieldOffset >= size;
}

}
