#pragma once

// The services the host offers plug-in bundles, in groups of one concern
// each (objects, strings, properties, folder items), found by name through
// HostServiceResolver (PluginHost.h). Each is a plain function with C
// calling convention; a HostObject is the fw::Object* itself.
//
// No C++ exception may cross into a bundle: every service catches what the
// framework throws. A raised framework exception becomes the pending one, as
// if the plug-in had raised it; anything else ends the service with its
// failure value.

#include "Exceptions.h"
#include "Object.h"
#include "PluginInterface.h"

#include <span>

namespace fw {

struct HostService {
    char const* name;
    void* address;
};

// Each group's services, by name.
std::span<HostService const> ObjectServices();
std::span<HostService const> StringServices();
std::span<HostService const> PropertyServices();
std::span<HostService const> FolderItemServices();

template<class F>
void* ServiceAddress(F* f) { return reinterpret_cast<void*>(f); }

inline Object* AsObject(HostObject o) { return reinterpret_cast<Object*>(o); }
inline HostObject AsHost(Object* o) { return reinterpret_cast<HostObject>(o); }

// Runs a service's body: what it returns, or `failure` when it threw.
template<class R, class F>
R Guarded(R failure, F&& body) noexcept
{
    try {
        return body();
    } catch (Exception const& e) {
        SetPendingException(e.ref());
    } catch (...) {
    }
    return failure;
}

}
