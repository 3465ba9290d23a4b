// The host services that read and set properties, of plug-in objects and
// of the framework's own.

#include "HostServices.h"

#include "ClassInfo.h"
#include "PluginRegistry.h"
#include "Value.h"

#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>

namespace fw {

namespace {

bool typeIs(char const* type, std::initializer_list<char const*> names)
{
    for (char const* n : names)
        if (SameText(type, n))
            return true;
    return false;
}

// A plug-in object's property record of that name, or null for an object of
// another kind or a name its class does not have.
PluginPropertyRecord const* pluginProperty(Object* object, char const* name, PluginClassRecord const** recordOut)
{
    PluginClassRecord const* record = PluginRegistry::instance().classOf(object);
    *recordOut = record;
    for (uint32_t i = 0; record && record->properties && i < record->propertyCount; ++i)
        if (SameText(record->properties[i].name, name))
            return &record->properties[i];
    return nullptr;
}

// The field of a property without accessor function, or null when the record
// places it outside the instance data.
template<class T>
T* propertyField(Object* object, PluginClassRecord const* record, PluginPropertyRecord const& p)
{
    if (!FieldFits(*record, p, sizeof(T)))
        return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<char*>(object) + kPluginObjectHeaderSize + p.fieldOffset);
}

// A property's getter or setter word: a function to call, kPluginNoAccessor
// for the field itself, or null for none (a read-only property has no
// setter, and its field must not be written).
//
// Reaches a plug-in object's property of that name through `word` (its
// getter or setter): `viaFunction` is given the accessor function, or
// `viaField` the field. 1 when one was called; 0 for a property of another
// type, or one that `word` does not reach; nothing when the object has no
// plug-in property of that name.
template<class T, class ViaFunction, class ViaField>
std::optional<int32_t> reachPluginProperty(Object* object, char const* name, std::initializer_list<char const*> types,
                                           void* PluginPropertyRecord::*word, ViaFunction viaFunction, ViaField viaField)
{
    PluginClassRecord const* record = nullptr;
    PluginPropertyRecord const* p = pluginProperty(object, name, &record);
    if (!p)
        return std::nullopt;
    if (!typeIs(p->type, types))
        return 0;
    void* const accessor = p->*word;
    if (IsAccessorFunction(accessor)) {
        viaFunction(accessor);
        return 1;
    }
    T* field = accessor == kPluginNoAccessor ? propertyField<T>(object, record, *p) : nullptr;
    if (!field)
        return 0;
    viaField(*field);
    return 1;
}

// The framework class's own property of that name and type, when it can be
// read (`set` false) or set.
PropertyInfo const* frameworkProperty(Object* object, char const* name, PropertyType type, bool set)
{
    PropertyInfo const* info = object->classInfo().findProperty(name);
    if (!info || info->type != type || !(set ? bool(info->set) : bool(info->get)))
        return nullptr;
    return info;
}

int32_t realSetPropValueString(HostObject o, char const* name, HostString* value)
{
    if (!o || !name)
        return 0;
    return Guarded(0, [&]() -> int32_t {
        Object* object = AsObject(o);
        std::optional<int32_t> const done = reachPluginProperty<HostString*>(
            object, name, {"String"}, &PluginPropertyRecord::setter,
            [&](void* f) { reinterpret_cast<void (*)(HostObject, HostString*)>(f)(o, value); },
            [&](HostString*& field) {
                RetainHostString(value);
                ReleaseHostString(std::exchange(field, value));
            });
        if (done)
            return *done;
        PropertyInfo const* info = frameworkProperty(object, name, PropertyType::String, true);
        if (!info)
            return 0;
        info->set(*object, Value(String::Borrow(value)));
        return 1;
    });
}

int32_t realGetPropValueInt(HostObject o, char const* name, int32_t* out)
{
    if (!o || !name || !out)
        return 0;
    return Guarded(0, [&]() -> int32_t {
        Object* object = AsObject(o);
        std::optional<int32_t> const done = reachPluginProperty<int32_t>(
            object, name, {"Integer", "Int32"}, &PluginPropertyRecord::getter,
            [&](void* f) { *out = reinterpret_cast<int32_t (*)(HostObject)>(f)(o); },
            [&](int32_t& field) { *out = field; });
        if (done)
            return *done;
        PropertyInfo const* info = frameworkProperty(object, name, PropertyType::Integer, false);
        if (!info)
            return 0;
        *out = std::get<int32_t>(info->get(*object));
        return 1;
    });
}

int32_t realSetPropValueInt(HostObject o, char const* name, int32_t value)
{
    if (!o || !name)
        return 0;
    return Guarded(0, [&]() -> int32_t {
        Object* object = AsObject(o);
        std::optional<int32_t> const done = reachPluginProperty<int32_t>(
            object, name, {"Integer", "Int32"}, &PluginPropertyRecord::setter,
            [&](void* f) { reinterpret_cast<void (*)(HostObject, int32_t)>(f)(o, value); },
            [&](int32_t& field) { field = value; });
        if (done)
            return *done;
        PropertyInfo const* info = frameworkProperty(object, name, PropertyType::Integer, true);
        if (!info)
            return 0;
        info->set(*object, Value(value));
        return 1;
    });
}

}

std::span<HostService const> PropertyServices()
{
    static HostService const services[] = {
        {"REALSetPropValueString", ServiceAddress(realSetPropValueString)},
        {"REALGetPropValueInt", ServiceAddress(realGetPropValueInt)},
        {"REALSetPropValueInt", ServiceAddress(realSetPropValueInt)},
    };
    return services;
}

}
