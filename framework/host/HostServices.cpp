// The services the host offers plug-in bundles, found by name through
// HostServiceResolver. Each is a plain function with C calling convention;
// a HostObject is the fw::Object* itself.
//
// No C++ exception may cross into a bundle: every service catches what the
// framework throws. A raised framework exception becomes the pending one, as
// if the plug-in had raised it; anything else ends the service with its
// failure value.

#include "Exceptions.h"
#include "FolderItem.h"
#include "FrameworkObjectFactory.h"
#include "PluginHost.h"
#include "PluginObject.h"
#include "PluginRegistry.h"
#include "StringArray.h"
#include "TextConversion.h"

#if __has_include(<CoreServices/CoreServices.h>)
#include <CoreServices/CoreServices.h>
#define TARNHOLT_HAS_FILE_MANAGER 1
#endif

#include <cstring>
#include <initializer_list>

namespace fw {

namespace {

Object* asObject(HostObject o) { return reinterpret_cast<Object*>(o); }
HostObject asHost(Object* o) { return reinterpret_cast<HostObject>(o); }

template<class R, class F>
R guarded(R failure, F&& body) noexcept
{
    try {
        return body();
    } catch (Exception const& e) {
        SetPendingException(e.ref());
    } catch (...) {
    }
    return failure;
}

// --- classes and functions

int32_t pluginRegisterClass(PluginClassRecord* record)
{
    return guarded(0, [&] { return PluginRegistry::instance().registerClass(record) ? 1 : 0; });
}

int32_t pluginRegisterMethod(PluginMethodRecord* method)
{
    return guarded(0, [&] { return PluginRegistry::instance().registerGlobalMethod(method) ? 1 : 0; });
}

// Every interface version a bundle reports is served the same way.
void registerPluginVersion(int32_t) {}

HostObject pluginNewInstance(char const* className)
{
    if (!className)
        return nullptr;
    return guarded<HostObject>(nullptr, [&] {
        Ref<Object> object = NewPluginObject(className);
        if (!object)
            object = NewFrameworkObject(className);
        return asHost(object.leak());
    });
}

void realLockObject(HostObject o)
{
    if (o)
        asObject(o)->retain();
}

void realUnlockObject(HostObject o)
{
    if (o)
        asObject(o)->release();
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
    Ref<Object> raised = Ref<Object>::Adopt(asObject(o));
    if (auto* e = dynamic_cast<RuntimeException*>(raised.get()))
        guarded(0, [&] { SetPendingException(Ref<RuntimeException>(e)); return 0; });
    lastRaised() = std::move(raised);
}

// --- strings

// Strings the host builds for plug-ins are marked UTF-8 until the plug-in
// says otherwise.
HostString* realBuildString(void const* bytes, int32_t length)
{
    if (length < 0 || (!bytes && length > 0))
        return nullptr;
    return guarded<HostString*>(nullptr, [&] { return NewHostString(bytes, length, kEncodingUTF8); });
}

void realSetStringEncoding(HostString* s, uint32_t encoding)
{
    if (s)
        s->encoding = encoding;
}

void realUnlockString(HostString* s) { ReleaseHostString(s); }

// Only conversions to UTF-8 are served.
HostString* realConvertString(HostString* s, uint32_t target)
{
    if (!s || target != kEncodingUTF8 || s->length < 0 || (!s->buffer && s->length > 0))
        return nullptr;
    return guarded<HostString*>(nullptr, [&]() -> HostString* {
        std::string_view const bytes(s->buffer ? s->buffer + 1 : "", static_cast<size_t>(s->length));
        std::optional<std::string> text;
        switch (s->encoding) {
        case kEncodingUTF8:
        case kEncodingASCII:
        case kEncodingBytes:
            text = std::string(bytes);
            break;
        case kEncodingUTF16:
            text = Utf16ToUtf8(bytes);
            break;
        case kEncodingUTF32:
            text = Utf32ToUtf8(bytes);
            break;
        default:
            break;
        }
        if (!text)
            return nullptr;
        return NewHostString(text->data(), static_cast<int32_t>(text->size()), kEncodingUTF8);
    });
}

// --- string arrays

int32_t runtimeUBound(HostObject o)
{
    auto* array = dynamic_cast<StringArray*>(asObject(o));
    return array ? array->UBound() : -1;
}

HostString* runtimeDirectReadStringArray(HostObject o, int32_t index)
{
    auto* array = dynamic_cast<StringArray*>(asObject(o));
    return array ? array->At(index).leak() : nullptr;
}

// --- properties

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
int32_t realSetPropValueString(HostObject o, char const* name, HostString* value)
{
    if (!o || !name)
        return 0;
    return guarded(0, [&]() -> int32_t {
        Object* object = asObject(o);
        PluginClassRecord const* record = nullptr;
        if (auto* p = pluginProperty(object, name, &record)) {
            if (!typeIs(p->type, {"String"}))
                return 0;
            if (IsAccessorFunction(p->setter)) {
                reinterpret_cast<void (*)(HostObject, HostString*)>(p->setter)(o, value);
                return 1;
            }
            HostString** field = p->setter == kPluginNoAccessor ? propertyField<HostString*>(object, record, *p) : nullptr;
            if (!field)
                return 0;
            RetainHostString(value);
            ReleaseHostString(std::exchange(*field, value));
            return 1;
        }
        PropertyInfo const* info = object->classInfo().findProperty(name);
        if (!info || info->type != PropertyType::String || !info->set)
            return 0;
        info->set(*object, Value(String::Borrow(value)));
        return 1;
    });
}

int32_t realGetPropValueInt(HostObject o, char const* name, int32_t* out)
{
    if (!o || !name || !out)
        return 0;
    return guarded(0, [&]() -> int32_t {
        Object* object = asObject(o);
        PluginClassRecord const* record = nullptr;
        if (auto* p = pluginProperty(object, name, &record)) {
            if (!typeIs(p->type, {"Integer", "Int32"}))
                return 0;
            if (IsAccessorFunction(p->getter)) {
                *out = reinterpret_cast<int32_t (*)(HostObject)>(p->getter)(o);
                return 1;
            }
            int32_t* field = p->getter == kPluginNoAccessor ? propertyField<int32_t>(object, record, *p) : nullptr;
            if (!field)
                return 0;
            *out = *field;
            return 1;
        }
        PropertyInfo const* info = object->classInfo().findProperty(name);
        if (!info || info->type != PropertyType::Integer || !info->get)
            return 0;
        *out = std::get<int32_t>(info->get(*object));
        return 1;
    });
}

int32_t realSetPropValueInt(HostObject o, char const* name, int32_t value)
{
    if (!o || !name)
        return 0;
    return guarded(0, [&]() -> int32_t {
        Object* object = asObject(o);
        PluginClassRecord const* record = nullptr;
        if (auto* p = pluginProperty(object, name, &record)) {
            if (!typeIs(p->type, {"Integer", "Int32"}))
                return 0;
            if (IsAccessorFunction(p->setter)) {
                reinterpret_cast<void (*)(HostObject, int32_t)>(p->setter)(o, value);
                return 1;
            }
            int32_t* field = p->setter == kPluginNoAccessor ? propertyField<int32_t>(object, record, *p) : nullptr;
            if (!field)
                return 0;
            *field = value;
            return 1;
        }
        PropertyInfo const* info = object->classInfo().findProperty(name);
        if (!info || info->type != PropertyType::Integer || !info->set)
            return 0;
        info->set(*object, Value(value));
        return 1;
    });
}

// --- folder items

#ifdef TARNHOLT_HAS_FILE_MANAGER

// Without a name buffer: the FSRef of the item, which must exist. With one:
// the FSRef of its folder and the item's name, so that an item about to be
// created can be named.
int32_t realFSRefFromFolderItem(HostObject o, FSRef* ref, HFSUniStr255* name)
{
    auto* item = dynamic_cast<FolderItem*>(asObject(o));
    if (!item || !ref)
        return 0;
    return guarded(0, [&]() -> int32_t {
        if (!name) {
            FSRef found;
            if (FSPathMakeRef(reinterpret_cast<UInt8 const*>(item->path().c_str()), &found, nullptr) != noErr)
                return 0;
            *ref = found;
            return 1;
        }
        Ref<FolderItem> parent = item->Parent();
        if (!parent)
            return 0;
        auto units = Utf8ToUtf16(item->Name().view());
        if (!units || units->empty() || units->size() > 255)
            return 0;
        FSRef parentRef;
        if (FSPathMakeRef(reinterpret_cast<UInt8 const*>(parent->path().c_str()), &parentRef, nullptr) != noErr)
            return 0;
        *ref = parentRef;
        name->length = static_cast<UInt16>(units->size());
        std::memcpy(name->unicode, units->data(), units->size() * sizeof(UniChar));
        return 1;
    });
}

// An FSSpec names an item by its folder's id and its name, so it can name
// an item that does not exist yet.
int32_t realFSSpecFromFolderItem(FSSpec* location, HostObject o)
{
    auto* item = dynamic_cast<FolderItem*>(asObject(o));
    if (!item || !location)
        return 0;
    return guarded(0, [&]() -> int32_t {
        FSRef ref;
        if (FSPathMakeRef(reinterpret_cast<UInt8 const*>(item->path().c_str()), &ref, nullptr) == noErr) {
            FSSpec found;
            if (FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &found, nullptr) != noErr)
                return 0;
            *location = found;
            return 1;
        }
        Ref<FolderItem> parent = item->Parent();
        if (!parent)
            return 0;
        std::string const leaf = item->Name().str();
        if (leaf.empty() || leaf.size() >= sizeof(location->name))
            return 0;
        FSRef parentRef;
        FSCatalogInfo info;
        if (FSPathMakeRef(reinterpret_cast<UInt8 const*>(parent->path().c_str()), &parentRef, nullptr) != noErr
            || FSGetCatalogInfo(&parentRef, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr) != noErr)
            return 0;
        FSSpec made{};
        made.vRefNum = kFSRootVolumeRefNum;
        made.parID = static_cast<SInt32>(info.nodeID);
        made.name[0] = static_cast<unsigned char>(leaf.size());
        std::memcpy(made.name + 1, leaf.data(), leaf.size());
        *location = made;
        return 1;
    });
}

#endif

struct Service {
    char const* name;
    void* address;
};

template<class F>
void* address(F* f) { return reinterpret_cast<void*>(f); }

Service const services[] = {
    {"PluginRegisterClass", address(pluginRegisterClass)},
    {"PluginRegisterMethod", address(pluginRegisterMethod)},
    {"RegisterPluginVersion", address(registerPluginVersion)},
    {"REALBuildString", address(realBuildString)},
    {"REALSetStringEncoding", address(realSetStringEncoding)},
    {"REALConvertString", address(realConvertString)},
    {"REALUnlockString", address(realUnlockString)},
    {"REALLockObject", address(realLockObject)},
    {"REALUnlockObject", address(realUnlockObject)},
    {"PluginNewInstance", address(pluginNewInstance)},
    {"RuntimeRaiseException", address(runtimeRaiseException)},
    {"REALSetPropValueString", address(realSetPropValueString)},
    {"REALGetPropValueInt", address(realGetPropValueInt)},
    {"REALSetPropValueInt", address(realSetPropValueInt)},
#ifdef TARNHOLT_HAS_FILE_MANAGER
    {"REALFSRefFromFolderItem", address(realFSRefFromFolderItem)},
    {"REALFSSpecFromFolderItem", address(realFSSpecFromFolderItem)},
#endif
    {"RuntimeUBound", address(runtimeUBound)},
    {"RuntimeDirectReadStringArray", address(runtimeDirectReadStringArray)},
};

}

extern "C" void* HostServiceResolver(char const* serviceName)
{
    if (!serviceName)
        return nullptr;
    for (Service const& s : services)
        if (std::strcmp(s.name, serviceName) == 0)
            return s.address;
    return nullptr;
}

}
