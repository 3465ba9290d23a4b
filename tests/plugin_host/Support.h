// Helpers shared by the plug-in host tests.
#pragma once

#include "Object.h"
#include "PluginEntrypoints.h"
#include "PluginHost.h"
#include "PluginInterface.h"
#include "String.h"
#include "support/ScratchFolder.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace plugin_host_test {

// TestKit.kpx:1 from the tests' own Plugins folder, started once.
void LoadTestKit();
// Crypto, InternetEncodings and Shell from dist/Plugins.
void LoadFrameworkPlugins();

// How often the program's own copy of the frame ran RegisterBundleClasses.
extern int bundleClassRegistrations;

// The function registered under the key, as the launcher calls it. Throws
// (failing the test) when there is none, so a test never calls null.
template<class Function>
Function* Entry(char const* key)
{
    void* f = fw::RuntimeLookupPluginEntrypoint(fw::String(key));
    if (!f)
        throw std::runtime_error(std::string("no entry point ") + key);
    return reinterpret_cast<Function*>(f);
}

// A host service by name, as a bundle gets it.
template<class Function>
Function* HostService(char const* name)
{
    void* f = fw::HostServiceResolver(name);
    if (!f)
        throw std::runtime_error(std::string("the host has no ") + name);
    return reinterpret_cast<Function*>(f);
}

inline HostObject AsHost(fw::Object* o) { return reinterpret_cast<HostObject>(o); }
inline fw::Object* AsObject(HostObject o) { return reinterpret_cast<fw::Object*>(o); }

// The bytes of a string; "<nil>" for nil, which no test text equals.
std::string Bytes(HostString const* s);

// The resolver the test program's own copy of the frame was started with:
// the host's answers, counted per name. A withheld name is answered null
// for the given number of asks.
class CountingResolver {
public:
    static void* Resolve(char const* name);
    static int Lookups(std::string const& name);
    static void Withhold(std::string const& name, int asks);
};

using testsupport::ScratchFolder;

}
