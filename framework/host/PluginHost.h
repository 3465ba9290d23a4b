#pragma once

// Loading plug-in bundles. "PACKAGE.kpx:PART" names the shared object
// Plugins/PACKAGE.kpx/PART.so beside the running executable; its
// REALPluginMain is called with the host's resolver, through which it
// registers its classes and functions.

#include "PluginInterface.h"
#include "String.h"

#include <string>

namespace fw {

// Where bundles are looked for; by default the Plugins folder beside the
// running executable. An empty path restores the default.
void SetPluginsFolder(std::string path);
std::string PluginsFolder();

// Whether the part is loaded (now or before). A missing or broken part gives
// false and a line on stderr saying why; nothing else happens. A part is
// started only once however often it is named.
bool RuntimeLoadPlugin(String const& name);

// The host's answer to a bundle asking for a service by name; null for a
// name it does not serve.
extern "C" void* HostServiceResolver(char const* serviceName);

}
