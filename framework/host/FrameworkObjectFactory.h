#pragma once

// Framework classes that plug-ins may create by name (PluginNewInstance).

#include "Object.h"

#include <string_view>

namespace fw {

// A new object of the framework class of that name, matched without regard
// to letter case, with one reference; nil for a class that cannot be made
// without arguments or is unknown.
Ref<Object> NewFrameworkObject(std::string_view className);

}
