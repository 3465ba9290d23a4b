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

// The frame's InstanceData, null for a nil object.
template<class T>
T* InstanceData(HostObject object, PluginClassRecord const& record)
{
    return object ? &plugin_frame::InstanceData<T>(object, record) : nullptr;
}

}
