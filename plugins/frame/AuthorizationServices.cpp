// Wrappers of the services only the authorization bundle uses.
#include "HostService.h"
#include "PluginFrame.h"

using plugin_frame::Service;

namespace {
// One cache word per service, null until HostService finds the address.
std::atomic<void*> lockObjectWord{nullptr};
std::atomic<void*> uBoundWord{nullptr};
std::atomic<void*> directReadStringArrayWord{nullptr};
}

extern "C" {

void REALLockObject(HostObject object)
{
    // Does nothing when the host has no such service.
    if (auto* f = Service<void(HostObject)>(lockObjectWord, "REALLockObject"))
        f(object);
}

int32_t RuntimeUBound(HostObject stringArray)
{
    auto* f = Service<int32_t(HostObject)>(uBoundWord, "RuntimeUBound");
    // 0 when the service is missing.
    return f ? f(stringArray) : 0;
}

HostString* RuntimeDirectReadStringArray(HostObject stringArray, int32_t index)
{
    auto* f = Service<HostString*(HostObject, int32_t)>(directReadStringArrayWord, "RuntimeDirectReadStringArray");
    // Null when the service is missing.
    return f ? f(stringArray, index) : nullptr;
}

}
