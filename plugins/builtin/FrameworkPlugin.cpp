/*
 * Forwards PluginRegisterMethod to the host's service of that name, returning 0 when the host
 * lacks it.
 */
#include "FrameworkPlugin.h"

#include "HostService.h"

namespace {
std::atomic<void*> registerMethodWord{nullptr};
}

extern "C" int32_t PluginRegisterMethod(PluginMethodRecord* method)
{
    auto* f = plugin_frame::Service<int32_t(PluginMethodRecord*)>(registerMethodWord, "PluginRegisterMethod");
    return f ? f(method) : 0;
}
