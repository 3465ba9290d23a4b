// The host services for classes, functions, objects and raised exceptions.

#include "HostServices.h"

#include "FrameworkObjectFactory.h"
#include "PluginObject.h"
#include "PluginRegistry.h"

namespace fw {

namespace {

int32_t pluginRegisterClass(PluginClassRecord* record)
{
    return Guarded(0, [&] { return PluginRegistry::instance().registerClass(record) ? 1 : 0; });
}

int32_t pluginRegisterMethod(PluginMethodRecord* method)
{
    return Guarded(0, [&] { return PluginRegistry::instance().registerGlobalMethod(method) ? 1 : 0; });
}

// Every interface version a bundle reports is served the same way.
void registerPluginVersion(int32_t) {}

HostObject pluginNewInstance(char const* className)
{
    if (!className)
        return nullptr;
    return Guarded<HostObject>(nullptr, [&] {
        Ref<Object> object = NewPluginObject(className);
        if (!object)
            object = NewFrameworkObject(className);
        return AsHost(object.leak());
    });
}

void realLockObject(HostObject o)
{
    if (o)
        AsObject(o)->retain();
}

void realUnlockObject(HostObject o)
{
    if (o)
        AsObject(o)->release();
}

// The exception a plug-in raised last, kept alive until the next raise: the
// plug-in gives its reference away with the raise but may still set the
// Message right after, even when an earlier raise is the pending one and
// this exception will never be thrown.
Ref<Object>& lastRaised()
{
    static Ref<Object> raised;
    return raised;
}

void runtimeRaiseException(HostObject o)
{
    if (!o)
        return;
    Ref<Object> raised = Ref<Object>::Adopt(AsObject(o));
    if (auto* e = dynamic_cast<RuntimeException*>(raised.get()))
        Guarded(0, [&] { SetPendingException(Ref<RuntimeException>(e)); return 0; });
    lastRaised() = std::move(raised);
}

}

std::span<HostService const> ObjectServices()
{
    static HostService const services[] = {
        {"PluginRegisterClass", ServiceAddress(pluginRegisterClass)},
        {"PluginRegisterMethod", ServiceAddress(pluginRegisterMethod)},
        {"RegisterPluginVersion", ServiceAddress(registerPluginVersion)},
        {"REALLockObject", ServiceAddress(realLockObject)},
        {"REALUnlockObject", ServiceAddress(realUnlockObject)},
        {"PluginNewInstance", ServiceAddress(pluginNewInstance)},
        {"RuntimeRaiseException", ServiceAddress(runtimeRaiseException)},
    };
    return services;
}

}
