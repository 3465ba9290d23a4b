// Wrappers of the services every bundle uses.
#include "HostService.h"
#include "PluginFrame.h"

using plugin_frame::Service;

namespace {
// One cache word per service, null until HostService finds the address; each is resolved on first
// use.
std::atomic<void*> registerClassWord{nullptr};
std::atomic<void*> buildStringWord{nullptr};
std::atomic<void*> setStringEncodingWord{nullptr};
std::atomic<void*> convertStringWord{nullptr};
std::atomic<void*> unlockStringWord{nullptr};
std::atomic<void*> unlockObjectWord{nullptr};
std::atomic<void*> newInstanceWord{nullptr};
}

extern "C" {

int32_t PluginRegisterClass(PluginClassRecord* record)
{
    auto* f = Service<int32_t(PluginClassRecord*)>(registerClassWord, "PluginRegisterClass");
    // 0 when the host has no such service.
    return f ? f(record) : 0;
}

HostString* REALBuildString(void const* bytes, int32_t length)
{
    auto* f = Service<HostString*(void const*, int32_t)>(buildStringWord, "REALBuildString");
    // Null when the service is missing; BuildHostString calls this and then sets the encoding.
    return f ? f(bytes, length) : nullptr;
}

void REALSetStringEncoding(HostString* s, uint32_t encoding)
{
    // Does nothing when the service is missing, so the string keeps whatever encoding the host
    // gave it.
    if (auto* f = Service<void(HostString*, uint32_t)>(setStringEncodingWord, "REALSetStringEncoding"))
        f(s, encoding);
}

HostString* REALConvertString(HostString* s, uint32_t encoding)
{
    auto* f = Service<HostString*(HostString*, uint32_t)>(convertStringWord, "REALConvertString");
    // The converted string is returned as well as the original; BuildHostString unlocks the
    // original after this.
    return f ? f(s, encoding) : nullptr;
}

void REALUnlockString(HostString* s)
{
    // Does nothing when the service is missing.
    if (auto* f = Service<void(HostString*)>(unlockStringWord, "REALUnlockString"))
        f(s);
}

void REALUnlockObject(HostObject object)
{
    if (auto* f = Service<void(HostObject)>(unlockObjectWord, "REALUnlockObject"))
        f(object);
}

HostObject PluginNewInstance(char const* className)
{
    auto* f = Service<HostObject(char const*)>(newInstanceWord, "PluginNewInstance");
    // Null both for a missing service and for a class the host cannot make.
    return f ? f(className) : nullptr;
}

}
