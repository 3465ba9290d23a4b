// Compiled into each bundle itself rather than taken from the frame's
// archive: the bundles link with --exclude-libs,ALL, which would hide it.
#include "HostService.h"
#include "PluginFrame.h"

extern "C" void REALPluginMain(HostFunctionResolver resolver)
{
    plugin_frame::SetHostResolver(resolver);
    auto* registerVersion
        = reinterpret_cast<void (*)(int32_t)>(resolver ? resolver("RegisterPluginVersion") : nullptr);
    if (registerVersion)
        registerVersion(kPluginInterfaceVersion);
    RegisterBundleClasses();
}
