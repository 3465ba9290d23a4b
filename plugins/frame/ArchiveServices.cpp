// Wrappers of the services only the archive bundle uses.
#include "HostService.h"
#include "PluginFrame.h"

using plugin_frame::HostBoolean;
using plugin_frame::Service;

namespace {
// One cache word per service, null until HostService finds the address.
std::atomic<void*> raiseExceptionWord{nullptr};
std::atomic<void*> setPropValueStringWord{nullptr};
std::atomic<void*> getPropValueIntWord{nullptr};
std::atomic<void*> setPropValueIntWord{nullptr};
std::atomic<void*> fsRefFromFolderItemWord{nullptr};
std::atomic<void*> fsSpecFromFolderItemWord{nullptr};
}

extern "C" {

void RuntimeRaiseException(HostObject exception)
{
    // Does nothing when the host has no such service.
    if (auto* f = Service<void(HostObject)>(raiseExceptionWord, "RuntimeRaiseException"))
        f(exception);
}

bool REALSetPropValueString(HostObject object, char const* name, HostString* value)
{
    auto* f = Service<int32_t(HostObject, char const*, HostString*)>(setPropValueStringWord, "REALSetPropValueString");
    // False both when the service is missing and when the host answers false, that is with a low
    // byte of 0; callers cannot tell these apart.
    return f && HostBoolean(f(object, name, value));
}

bool REALGetPropValueInt(HostObject object, char const* name, int32_t* value)
{
    auto* f = Service<int32_t(HostObject, char const*, int32_t*)>(getPropValueIntWord, "REALGetPropValueInt");
    // When the service is missing, *value is not written here, so it keeps what the caller put
    // there.
    return f && HostBoolean(f(object, name, value));
}

bool REALSetPropValueInt(HostObject object, char const* name, int32_t value)
{
    auto* f = Service<int32_t(HostObject, char const*, int32_t)>(setPropValueIntWord, "REALSetPropValueInt");
    return f && HostBoolean(f(object, name, value));
}

bool REALFSRefFromFolderItem(HostObject folderItem, FSRef* ref, HFSUniStr255* nameOrNull)
{
    auto* f = Service<int32_t(HostObject, FSRef*, HFSUniStr255*)>(fsRefFromFolderItemWord, "REALFSRefFromFolderItem");
    // nameOrNull is passed through as it is; FolderItemPaths passes a name buffer to get the
    // item's folder and name instead of the item.
    return f && HostBoolean(f(folderItem, ref, nameOrNull));
}

bool REALFSSpecFromFolderItem(FSSpec* location, HostObject folderItem)
{
    auto* f = Service<int32_t(FSSpec*, HostObject)>(fsSpecFromFolderItemWord, "REALFSSpecFromFolderItem");
    // Unlike the FSRef service, this one takes the location first and the folder item second.
    return f && HostBoolean(f(location, folderItem));
}

}
