// The class records the host reads word by word. Writable: the host writes
// each record's data offset at registration.
#include "AuthorizationClasses.h"

namespace vostrel {

namespace {

using plugin_frame::ClassRecord;
using plugin_frame::FieldProperty;
using plugin_frame::Function;

// Name and Value are the two string fields ItemDestructor gives back. The host reads and writes
// all three straight from the item's data, with no accessor between.
PluginPropertyRecord itemProperties[] = {
    FieldProperty("Flags", "Integer", 8),
    FieldProperty("Name", "String", 0),
    FieldProperty("Value", "String", 4),
};

// Count is a plain field that the set's methods rewrite after each change. RightsFromItemSet uses
// it only up to the list's real length.
PluginPropertyRecord itemSetProperties[] = {
    FieldProperty("Count", "Integer", 4),
};

// Item has both a getter and a setter. Reading Item(i) goes through ItemSetGetItem, and assigning
// it goes through ItemSetSetItem, which appends for an index at or past the end.
PluginMethodRecord itemSetMethods[] = {
    {Function(ItemSetGetItem), Function(ItemSetSetItem), "Item(index as integer) as AuthorizationItemDWK", 0},
    {Function(ItemSetAppend), nullptr, "Append(item as AuthorizationItemDWK)", 0},
    {Function(ItemSetRemove), nullptr, "Remove(index as integer)", 0},
};

// All of these are plain writable fields. A Handle written with Release clear is used but never
// freed by Close, and KeepRights picks how Close frees. A StreamHandle other than 0 lets the pipe
// methods run. The kAuthorization entries hold what AuthorizationConstructor copied in, so a host
// write changes only this object's copy.
PluginPropertyRecord authorizationProperties[] = {
    FieldProperty("LastError", "Integer", 4),
    FieldProperty("Authorized", "Boolean", 8),
    FieldProperty("KeepRights", "Boolean", 45),
    FieldProperty("Handle", "Integer", 0),
    FieldProperty("Release", "Boolean", 44),
    FieldProperty("StreamHandle", "Integer", 40),
    FieldProperty("kAuthorizationRightExecute", "String", 12),
    FieldProperty("kAuthorizationFlagDefaults", "Integer", 16),
    FieldProperty("kAuthorizationFlagInteractionAllowed", "Integer", 24),
    FieldProperty("kAuthorizationFlagExtendRights", "Integer", 20),
    FieldProperty("kAuthorizationFlagPartialRights", "Integer", 28),
    FieldProperty("kAuthorizationFlagDestroyRights", "Integer", 32),
    FieldProperty("kAuthorizationFlagPreAuthorize", "Integer", 36),
};

// The declarations are also the tails of the launcher's lookup keys and must
// match them byte for byte.
PluginMethodRecord authorizationMethods[] = {
    {Function(AuthorizeOut), nullptr,
     "Authorize(rights as AuthorizationItemSetDWK, flags as integer, byref outrights as AuthorizationItemSetDWK)", 0},
    {Function(Authorize), nullptr, "Authorize(rights as AuthorizationItemSetDWK, flags as integer)", 0},
    {Function(SimpleAuthorize), nullptr, "SimpleAuthorize", 0},
    {Function(Close), nullptr, "Close", 0},
    {Function(ExternalForm), nullptr, "ExternalForm as string", 0},
    {Function(Info), nullptr, "Info as AuthorizationItemSetDWK", 0},
    {Function(Available), nullptr, "Available as boolean", 0},
    {Function(NewAuthorization), nullptr, "NewAuthorization(rights as AuthorizationItemSetDWK, flags as integer) as Boolean", 0},
    {Function(SimpleNewAuthorization), nullptr, "SimpleNewAuthorization as Boolean", 0},
    {Function(NewAuthorizationFromExternalForm), nullptr, "NewAuthorizationFromExternalForm(s as string) as Boolean", 0},
    {Function(CloseStream), nullptr, "CloseStream", 0},
    {Function(WriteStream), nullptr, "WriteStream(s as string) as integer", 0},
    {Function(ReadStream), nullptr, "ReadStream(count as integer) as string", 0},
    {Function(EOFStream), nullptr, "EOFStream as boolean", 0},
    {Function(FlushStream), nullptr, "FlushStream", 0},
    {Function(Wait), nullptr, "Wait as integer", 0},
    {Function(MakeStreamAsyncron), nullptr, "MakeStreamAsyncron", 0},
    {Function(Execute), nullptr, "Execute(toolpath as string, parameters() as string)", 0},
    {Function(ExecuteOpenStream), nullptr, "Execute(toolpath as string, parameters() as string, openstream as boolean)", 0},
};

}

// Items have neither a constructor nor methods; their destructor gives back the Name and Value
// strings.
PluginClassRecord gItemRecord = ClassRecord({.name = "AuthorizationItemDWK",
                                             .dataSize = sizeof(ItemData),
                                             .destructor = ItemDestructor,
                                             .properties = itemProperties});

// No constructor: the list is made on first need by the set's methods or installed by
// NewItemSetFromRights. The destructor gives back each item's reference before releasing the list.
PluginClassRecord gItemSetRecord = ClassRecord({.name = "AuthorizationItemSetDWK",
                                                .dataSize = sizeof(ItemSetData),
                                                .destructor = ItemSetDestructor,
                                                .properties = itemSetProperties,
                                                .methods = itemSetMethods});

// The destructor is Close: an object that goes closes its pipe and frees the
// reference it owns.
PluginClassRecord gAuthorizationRecord = ClassRecord({.name = "AuthorizationDWK",
                                                      .dataSize = sizeof(AuthorizationData),
                                                      .constructor = AuthorizationConstructor,
                                                      .destructor = Close,
                                                      .properties = authorizationProperties,
                                                      .methods = authorizationMethods});

}
