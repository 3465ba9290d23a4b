// A bundle the tests start themselves (TestKit.kpx:2), with a resolver that
// withholds services, to reach the frame's fallbacks.

#include "FolderItemPaths.h"
#include "FrameworkPlugin.h"

#include <cstdlib>
#include <cstring>

using plugin_frame::Function;

namespace {

HostString* pathOf(HostObject item)
{
    char* path = FolderItemToPath(item);
    if (!path)
        return nullptr;
    HostString* s = BuildHostString(path, static_cast<int32_t>(std::strlen(path)), kEncodingUTF8);
    std::free(path);
    return s;
}

PluginMethodRecord globals[] = {
    {Function(pathOf), nullptr, "ProbePathOf(item As FolderItem) As String", 0},
};

}

extern "C" void RegisterBundleClasses()
{
    for (PluginMethodRecord& g : globals)
        PluginRegisterMethod(&g);
}
