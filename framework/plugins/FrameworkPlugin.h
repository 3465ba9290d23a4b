#pragma once

// Shared by the framework's own bundles.

#include "ClassRecords.h"
#include "PluginFrame.h"

#include <cstdint>

extern "C" {
// The framework's service for its own bundles: a global function, found by
// its declaration. Asked for like every other service.
int32_t PluginRegisterMethod(PluginMethodRecord* method);
}

namespace framework_plugin {

// The instance data of an object of the class, where the host put it.
template<class T>
T* InstanceData(HostObject object, PluginClassRecord const& record)
{
    return object ? reinterpret_cast<T*>(reinterpret_cast<char*>(object) + record.dataOffset) : nullptr;
}

}
