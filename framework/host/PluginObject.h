#pragma once

// Objects of the classes plug-in bundles register. The launcher declares each
// plug-in class it uses (its own C++ class derived from PluginObject, which
// calls the plug-in through the launcher's table); a class a bundle registers
// without a declaration (unit tests) gets a plain PluginObject that calls the
// record's constructor and destructor words directly.

#include "Object.h"
#include "PluginInterface.h"

#include <functional>
#include <string>
#include <string_view>

namespace fw {

// No data members: the instance data starts right behind the object header,
// at kPluginObjectHeaderSize, where the plug-in expects it.
class PluginObject : public Object {
public:
    PluginObject() = default;
    ~PluginObject() override;

protected:
    // Calls the registered destructor (record word 6) while the object is
    // still whole. The launcher's classes override it to call through their
    // table instead.
    void finalize() noexcept override;
};

#if defined(__i386__)
static_assert(sizeof(PluginObject) == kPluginObjectHeaderSize, "instance data follows the header");
#endif

struct PluginClassDeclaration {
    std::string name;
    uint32_t dataSize = 0;
    // Placement-constructs the launcher's class in memory that has room for
    // the header and the instance data, all zero.
    std::function<PluginObject*(void* memory)> construct;
    // Runs right after construction (it calls the plug-in's constructor).
    std::function<void(PluginObject*)> init;
};

// Declaring a name again replaces the earlier declaration.
void DeclarePluginClass(PluginClassDeclaration const& declaration);

// A new object of a declared or registered plug-in class, its instance data
// zeroed, with one reference; nil for a name nobody declared or registered.
// The name is matched exactly.
Ref<PluginObject> NewPluginObject(std::string_view className);

// The record a bundle registered under that name, or null.
PluginClassRecord const* FindPluginClass(std::string_view name);

}
