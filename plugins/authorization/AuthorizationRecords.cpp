// The class records the host reads word by word. Writable: the host writes
// each record's data offset at registration.
#include "AuthorizationClasses.h"

namespace vostrel {

namespace {

template<class F>
void* fn(F* f)
{
    return reinterpret_cast<void*>(f);
}

// Properties without accessor functions: the host reads and writes the
// field itself.
constexpr PluginPropertyRecord field(char const* name, char const* type, uint32_t offset)
{
    return {nullptr, name, type, 0, kPluginNoAccessor, kPluginNoAccessor, offset, {0, 0, 0}};
}

PluginPropertyRecord itemProperties[] = {
    field("Flags", "Integer", 8),
    field("Name", "String", 0),
    field("Value", "String", 4),
};

PluginPropertyRecord itemSetProperties[] = {
    field("Count", "Integer", 4),
};

PluginMethodRecord itemSetMethods[] = {
    {fn(ItemSetGetItem), fn(ItemSetSetItem), "Item(index as integer) as AuthorizationItemDWK", 0},
    {fn(ItemSetAppend), nullptr, "Append(item as AuthorizationItemDWK)", 0},
    {fn(ItemSetRemove), nullptr, "Remove(index as integer)", 0},
};

PluginPropertyRecord authorizationProperties[] = {
    field("LastError", "Integer", 4),
    field("Authorized", "Boolean", 8),
    field("KeepRights", "Boolean", 45),
    field("Handle", "Integer", 0),
    field("Release", "Boolean", 44),
    field("StreamHandle", "Integer", 40),
    field("kAuthorizationRightExecute", "String", 12),
    field("kAuthorizationFlagDefaults", "Integer", 16),
    field("kAuthorizationFlagInteractionAllowed", "Integer", 24),
    field("kAuthorizationFlagExtendRights", "Integer", 20),
    field("kAuthorizationFlagPartialRights", "Integer", 28),
    field("kAuthorizationFlagDestroyRights", "Integer", 32),
    field("kAuthorizationFlagPreAuthorize", "Integer", 36),
};

// The declarations are also the tails of the launcher's lookup keys and must
// match them byte for byte.
PluginMethodRecord authorizationMethods[] = {
    {fn(AuthorizeOut), nullptr,
     "Authorize(rights as AuthorizationItemSetDWK, flags as integer, byref outrights as AuthorizationItemSetDWK)", 0},
    {fn(Authorize), nullptr, "Authorize(rights as AuthorizationItemSetDWK, flags as integer)", 0},
    {fn(SimpleAuthorize), nullptr, "SimpleAuthorize", 0},
    {fn(Close), nullptr, "Close", 0},
    {fn(ExternalForm), nullptr, "ExternalForm as string", 0},
    {fn(Info), nullptr, "Info as AuthorizationItemSetDWK", 0},
    {fn(Available), nullptr, "Available as boolean", 0},
    {fn(NewAuthorization), nullptr, "NewAuthorization(rights as AuthorizationItemSetDWK, flags as integer) as Boolean", 0},
    {fn(SimpleNewAuthorization), nullptr, "SimpleNewAuthorization as Boolean", 0},
    {fn(NewAuthorizationFromExternalForm), nullptr, "NewAuthorizationFromExternalForm(s as string) as Boolean", 0},
    {fn(CloseStream), nullptr, "CloseStream", 0},
    {fn(WriteStream), nullptr, "WriteStream(s as string) as integer", 0},
    {fn(ReadStream), nullptr, "ReadStream(count as integer) as string", 0},
    {fn(EOFStream), nullptr, "EOFStream as boolean", 0},
    {fn(FlushStream), nullptr, "FlushStream", 0},
    {fn(Wait), nullptr, "Wait as integer", 0},
    {fn(MakeStreamAsyncron), nullptr, "MakeStreamAsyncron", 0},
    {fn(Execute), nullptr, "Execute(toolpath as string, parameters() as string)", 0},
    {fn(ExecuteOpenStream), nullptr, "Execute(toolpath as string, parameters() as string, openstream as boolean)", 0},
};

template<class T, size_t N>
constexpr uint32_t countOf(T (&)[N])
{
    return N;
}

PluginClassRecord record(char const* name, uint32_t dataSize, PluginObjectFunction constructor,
                         PluginObjectFunction destructor, PluginPropertyRecord* properties, uint32_t propertyCount,
                         PluginMethodRecord* methods, uint32_t methodCount)
{
    PluginClassRecord r{};
    r.version = kPluginInterfaceVersion;
    r.name = name;
    r.dataSize = dataSize;
    r.constructor = constructor;
    r.destructor = destructor;
    r.properties = properties;
    r.propertyCount = propertyCount;
    r.methods = methods;
    r.methodCount = methodCount;
    return r;
}

}

PluginClassRecord gItemRecord = record("AuthorizationItemDWK", sizeof(ItemData), nullptr, ItemDestructor,
                                       itemProperties, countOf(itemProperties), nullptr, 0);

PluginClassRecord gItemSetRecord = record("AuthorizationItemSetDWK", sizeof(ItemSetData), nullptr, ItemSetDestructor,
                                          itemSetProperties, countOf(itemSetProperties), itemSetMethods,
                                          countOf(itemSetMethods));

// The destructor is Close: an object that goes closes its pipe and frees the
// reference it owns.
PluginClassRecord gAuthorizationRecord
    = record("AuthorizationDWK", sizeof(AuthorizationData), AuthorizationConstructor, Close, authorizationProperties,
             countOf(authorizationProperties), authorizationMethods, countOf(authorizationMethods));

}
