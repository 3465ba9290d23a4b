// A bundle for the host's tests (TestKit.kpx:1): a class with every kind of
// record entry, a class the tests also declare as the launcher would, and
// global functions that report what the host did to the bundle.

#include "FrameworkPlugin.h"

#include <cstddef>

using plugin_frame::Function;
using framework_plugin::InstanceData;

namespace {

struct ThingData {
    int32_t size;       // Size: the host reads and writes the field
    HostString* label;  // Label: likewise; the object owns its reference
    int32_t count;      // Count and Total: through accessor functions
    int32_t levels[4];  // Level(index): a method with a setter
    int32_t spare[8];
};

int32_t loads = 0;
int32_t constructed = 0;
int32_t destructed = 0;

extern PluginClassRecord thingClass;
extern PluginClassRecord gadgetClass;

ThingData* thing(HostObject self) { return InstanceData<ThingData>(self, thingClass); }

// Writes nothing, so the tests see the instance data as the host made it.
void thingInit(HostObject) { ++constructed; }

// Takes and gives back a reference while dying, as plug-in code may: the
// host must not run the destructor a second time.
void thingExit(HostObject self)
{
    REALLockObject(self);
    REALUnlockObject(self);
    REALUnlockString(thing(self)->label);
    thing(self)->label = nullptr;
    ++destructed;
}

void poke(HostObject self, int32_t value) { thing(self)->count += value; }
int32_t levelGet(HostObject self, int32_t index) { return thing(self)->levels[index & 3]; }
void levelSet(HostObject self, int32_t index, int32_t value) { thing(self)->levels[index & 3] = value; }
int32_t countGet(HostObject self) { return thing(self)->count; }
void countSet(HostObject self, int32_t value) { thing(self)->count = value; }

int32_t constructedCount() { return constructed; }
int32_t destructedCount() { return destructed; }
HostObject make() { return PluginNewInstance("TestThing"); }

int32_t gadgetsConstructed = 0;
int32_t gadgetsDestructed = 0;
void gadgetInit(HostObject) { ++gadgetsConstructed; }
void gadgetExit(HostObject) { ++gadgetsDestructed; }
int32_t gadgetsConstructedCount() { return gadgetsConstructed; }
int32_t gadgetsDestructedCount() { return gadgetsDestructed; }

int32_t loadCount() { return loads; }
void raiseNil(HostString* message) { RaiseNilObjectError(message ? HostStringText(message) : nullptr); }
HostObject newInstance(HostString* className) { return PluginNewInstance(HostStringText(className)); }

PluginMethodRecord thingMethods[] = {
    {Function(poke), nullptr, "Poke(value As Integer)", 0},
    {Function(levelGet), Function(levelSet), "Level(index As Integer) As Integer", 0},
};

PluginMethodRecord thingSharedMethods[] = {
    {Function(constructedCount), nullptr, "Constructed() As Integer", 0},
    {Function(destructedCount), nullptr, "Destructed() As Integer", 0},
    {Function(make), nullptr, "Make() As TestThing", 0},
};

PluginPropertyRecord thingProperties[] = {
    {"", "Size", "Integer", 0, kPluginNoAccessor, kPluginNoAccessor, offsetof(ThingData, size), {}},
    {"", "Label", "String", 0, kPluginNoAccessor, kPluginNoAccessor, offsetof(ThingData, label), {}},
    {"", "Count", "Integer", 0, Function(countGet), Function(countSet), 0, {}},
    // Read-only: no setter, and its field must not be written either.
    {"", "Total", "Integer", 0, Function(countGet), nullptr, offsetof(ThingData, count), {}},
    // A record that places its field past the instance data.
    {"", "Outside", "Integer", 0, kPluginNoAccessor, kPluginNoAccessor, sizeof(ThingData), {}},
};

PluginClassRecord thingClass = {
    .version = kPluginInterfaceVersion,
    .name = "TestThing",
    .superName = nullptr,
    .dataSize = sizeof(ThingData),
    .dataOffset = 0,
    .constructor = thingInit,
    .destructor = thingExit,
    .properties = thingProperties,
    .propertyCount = sizeof thingProperties / sizeof thingProperties[0],
    .methods = thingMethods,
    .methodCount = sizeof thingMethods / sizeof thingMethods[0],
    .reserved1 = {},
    .constants = nullptr,
    .constantCount = 0,
    .flags = 0,
    .reserved2 = {},
    .sharedMethods = thingSharedMethods,
    .sharedMethodCount = sizeof thingSharedMethods / sizeof thingSharedMethods[0],
};

PluginPropertyRecord gadgetProperties[] = {
    {"", "Serial", "Integer", 0, kPluginNoAccessor, kPluginNoAccessor, 0, {}},
};

PluginMethodRecord gadgetSharedMethods[] = {
    {Function(gadgetsConstructedCount), nullptr, "Constructed() As Integer", 0},
    {Function(gadgetsDestructedCount), nullptr, "Destructed() As Integer", 0},
};

PluginClassRecord gadgetClass = {
    .version = kPluginInterfaceVersion,
    .name = "Gadget",
    .superName = nullptr,
    .dataSize = sizeof(int32_t),
    .dataOffset = 0,
    .constructor = gadgetInit,
    .destructor = gadgetExit,
    .properties = gadgetProperties,
    .propertyCount = 1,
    .methods = nullptr,
    .methodCount = 0,
    .reserved1 = {},
    .constants = nullptr,
    .constantCount = 0,
    .flags = 0,
    .reserved2 = {},
    .sharedMethods = gadgetSharedMethods,
    .sharedMethodCount = 2,
};

PluginMethodRecord globals[] = {
    {Function(loadCount), nullptr, "TestKitLoads() As Integer", 0},
    {Function(raiseNil), nullptr, "RaiseNil(message As String)", 0},
    {Function(newInstance), nullptr, "NewInstance(className As String) As Object", 0},
};

}

extern "C" void RegisterBundleClasses()
{
    ++loads;
    PluginRegisterClass(&thingClass);
    PluginRegisterClass(&gadgetClass);
    for (PluginMethodRecord& g : globals)
        PluginRegisterMethod(&g);
}
