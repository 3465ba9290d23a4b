// The resolver that bundles ask for the host's services by name; the
// services themselves are in their groups (HostServices.h).

#include "HostServices.h"

#include "PluginHost.h"

#include <cstring>

namespace fw {

extern "C" void* HostServiceResolver(char const* serviceName)
{
    if (!serviceName)
        return nullptr;
    for (std::span<HostService const> group : {ObjectServices(), StringServices(), PropertyServices(), FolderItemServices()})
        for (HostService const& s : group)
            if (std::strcmp(s.name, serviceName) == 0)
                return s.address;
    return nullptr;
}

}
