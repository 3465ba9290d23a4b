// The bundle's three classes: their instance data, their records and the
// functions the records name. Internal to the bundle.
#pragma once

#include "ClassRecords.h"
#include "PluginFrame.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Authorization.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vostrel {

static_assert(sizeof(void*) == 4, "Handle and StreamHandle hold pointers in 32-bit fields");

struct ItemData {
    HostString* name;
    HostString* value;
    int32_t flags;
};
static_assert(sizeof(ItemData) == 12);

struct ItemSetData {
    // Item objects, in a CoreFoundation array made without callbacks: it
    // neither retains nor releases them (the set counts its own references).
    CFMutableArrayRef list;
    int32_t count;
};
static_assert(sizeof(ItemSetData) == 8);

struct AuthorizationData {
    uint32_t handle; // AuthorizationRef
    int32_t lastError;
    uint8_t authorized;
    uint8_t unused9[3];
    HostString* rightExecute;
    int32_t flagDefaults;
    int32_t flagExtendRights;
    int32_t flagInteractionAllowed;
    int32_t flagPartialRights;
    int32_t flagDestroyRights;
    int32_t flagPreAuthorize;
    uint32_t streamHandle; // FILE*
    uint8_t release;
    uint8_t keepRights;
    uint8_t unused46[2];
};
static_assert(sizeof(AuthorizationData) == 48);
static_assert(offsetof(AuthorizationData, rightExecute) == 12);
static_assert(offsetof(AuthorizationData, streamHandle) == 40);
static_assert(offsetof(AuthorizationData, release) == 44);
static_assert(offsetof(AuthorizationData, keepRights) == 45);

// Records registered with the host, which writes their data offset.
extern PluginClassRecord gItemRecord;
extern PluginClassRecord gItemSetRecord;
extern PluginClassRecord gAuthorizationRecord;

using plugin_frame::InstanceData;
inline ItemData& Item(HostObject o) { return InstanceData<ItemData>(o, gItemRecord); }
inline ItemSetData& ItemSet(HostObject o) { return InstanceData<ItemSetData>(o, gItemSetRecord); }
inline AuthorizationData& Authorization(HostObject o) { return InstanceData<AuthorizationData>(o, gAuthorizationRecord); }

// What the 32-bit Handle and StreamHandle fields hold.
inline AuthorizationRef RefOf(AuthorizationData const& d)
{
    return reinterpret_cast<AuthorizationRef>(static_cast<uintptr_t>(d.handle));
}
inline FILE* PipeOf(AuthorizationData const& d) { return reinterpret_cast<FILE*>(static_cast<uintptr_t>(d.streamHandle)); }

// A new empty item list, or null. No callbacks: the array holds plain
// pointers.
inline CFMutableArrayRef NewItemList()
{
    return CFArrayCreateMutable(kCFAllocatorDefault, 10, nullptr);
}

// The item object at an index of a set's list: null for a null entry, and
// for an index outside the list, which the host may pass as it likes.
inline HostObject ItemAt(CFArrayRef list, CFIndex index)
{
    if (index < 0 || index >= CFArrayGetCount(list))
        return nullptr;
    return static_cast<HostObject>(const_cast<void*>(CFArrayGetValueAtIndex(list, index)));
}

// AuthorizationItemDWK
void ItemDestructor(HostObject item);

// AuthorizationItemSetDWK
HostObject ItemSetGetItem(HostObject set, int32_t index);
void ItemSetSetItem(HostObject set, int32_t index, HostObject item);
void ItemSetAppend(HostObject set, HostObject item);
void ItemSetRemove(HostObject set, int32_t index);
void ItemSetDestructor(HostObject set);

// AuthorizationDWK
void AuthorizationConstructor(HostObject self);
void AuthorizeOut(HostObject self, HostObject rights, int32_t flags, HostObject* outrights);
void Authorize(HostObject self, HostObject rights, int32_t flags);
void SimpleAuthorize(HostObject self);
void Close(HostObject self);
HostString* ExternalForm(HostObject self);
HostObject Info(HostObject self);
int32_t Available(HostObject self);
int32_t NewAuthorization(HostObject self, HostObject rights, int32_t flags);
int32_t SimpleNewAuthorization(HostObject self);
int32_t NewAuthorizationFromExternalForm(HostObject self, HostString* s);

// The privileged tool and its pipe (methods of AuthorizationDWK).
// Closes the open pipe and clears StreamHandle.
void ClosePipe(AuthorizationData& d);
void CloseStream(HostObject self);
int32_t WriteStream(HostObject self, HostString* s);
HostString* ReadStream(HostObject self, int32_t count);
int32_t EOFStream(HostObject self);
void FlushStream(HostObject self);
int32_t Wait(HostObject self);
void MakeStreamAsyncron(HostObject self);
void Execute(HostObject self, HostString* toolpath, HostObject parameters);
void ExecuteOpenStream(HostObject self, HostString* toolpath, HostObject parameters, int32_t openstream);

}

// Registers the three classes with the host, items first.
extern "C" void RegisterAuthorizationClasses(void);
