// How the frame's wrappers find a host service (internal to the frame and
// to code that adds wrappers of its own).
#pragma once

#include "PluginInterface.h"

#include <atomic>

namespace plugin_frame {

// The resolver REALPluginMain was given; services are asked for through it.
void SetHostResolver(HostFunctionResolver resolver) noexcept;

// The address in the cache, else the resolver's answer for the name, which
// is stored in the cache (null included, so a missing service is asked for
// again next time).
void* HostService(std::atomic<void*>& cache, char const* name) noexcept;

template<class Function>
Function* Service(std::atomic<void*>& cache, char const* name) noexcept
{
    return reinterpret_cast<Function*>(HostService(cache, name));
}

// The host's Boolean results: only the low byte counts.
inline bool HostBoolean(int32_t result) { return (result & 0xFF) != 0; }

}
