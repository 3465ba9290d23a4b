// Plug-in objects: allocation, construction, destruction, and classes the
// launcher declares.

#include "Support.h"

#include "Date.h"
#include "Exceptions.h"
#include "PluginFields.h"
#include "PluginObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using namespace plugin_host_test;

namespace {

// These counters are kept by the test bundle and grow across every test in the program, so each
// test compares against a value it read beforehand.
int32_t thingsConstructed() { return Entry<int32_t()>("TestThing.Constructed() As Integer")(); }
int32_t thingsDestructed() { return Entry<int32_t()>("TestThing.Destructed() As Integer")(); }

// Leaves freed blocks full of 0xAA where the next objects are likely to be
// allocated, so data that is not zeroed shows.
void dirtyTheHeap(size_t size)
{
    std::vector<void*> blocks;
    // All sixteen blocks are held before any is freed, so they are distinct and all go back to the
    // allocator filled.
    for (int i = 0; i < 16; ++i) {
        void* p = std::malloc(size);
        std::memset(p, 0xAA, size);
        blocks.push_back(p);
    }
    for (void* p : blocks)
        std::free(p);
}

// Answers true when n is 0 and stops at the first set byte.
bool allZero(void const* p, size_t n)
{
    auto const* bytes = static_cast<unsigned char const*>(p);
    for (size_t i = 0; i < n; ++i)
        if (bytes[i])
            return false;
    return true;
}

TEST(PluginObject, StartsWithZeroedInstanceDataAndRunsTheConstructorOnce)
{
    LoadTestKit();
    PluginClassRecord const* record = fw::FindPluginClass("TestThing");
    ASSERT_NE(record, nullptr);
    // Objects take 24 header bytes plus dataSize, so dirtying blocks of exactly that size makes
    // the allocator likely to hand back a filled one. Zero data afterwards then shows the host
    // cleared it.
    dirtyTheHeap(24 + record->dataSize);
    int32_t const before = thingsConstructed();

    fw::Ref<fw::PluginObject> thing = fw::NewPluginObject("TestThing");
    ASSERT_TRUE(thing);
    EXPECT_EQ(thing->refCount(), 1);
    EXPECT_TRUE(allZero(reinterpret_cast<char*>(thing.get()) + 24, record->dataSize));
    EXPECT_EQ(thingsConstructed(), before + 1);
}

TEST(PluginObject, RunsTheDestructorOnceAtTheLastRelease)
{
    LoadTestKit();
    int32_t const before = thingsDestructed();
    // leak() takes the pointer out of the Ref without a release, leaving the count at 1. Retain
    // then release brings it back to 1 with no destructor, and the last release runs it.
    fw::PluginObject* thing = fw::NewPluginObject("TestThing").leak();
    ASSERT_NE(thing, nullptr);
    thing->retain();
    thing->release();
    EXPECT_EQ(thingsDestructed(), before);
    // The destructor takes and gives back a reference of its own.
    thing->release();
    EXPECT_EQ(thingsDestructed(), before + 1);
}

TEST(PluginObject, UnknownClassGivesNil)
{
    LoadTestKit();
    // Plug-in class names match exactly, case included.
    EXPECT_FALSE(fw::NewPluginObject("NoSuchThing"));
    EXPECT_FALSE(fw::NewPluginObject("testthing"));
}

// PluginNewInstance, asked by a bundle, for plug-in and framework classes.
struct InstanceCase {
    char const* className;
    std::function<bool(fw::Object*)> isExpected; // null: no object
};

void PrintTo(InstanceCase const& c, std::ostream* os) { *os << c.className; }

class NewInstance : public ::testing::TestWithParam<InstanceCase> {};

// Adopt takes over the returned reference without adding one, so a count of 1 means NewInstance
// handed out exactly one.
TEST_P(NewInstance, MakesTheNamedClassWithOneReference)
{
    LoadTestKit();
    auto* newInstance = Entry<HostObject(HostString*)>("NewInstance(className As String) As Object");
    fw::String name(GetParam().className);
    fw::Ref<fw::Object> object = fw::Ref<fw::Object>::Adopt(AsObject(newInstance(name.get())));
    if (!GetParam().isExpected) {
        EXPECT_FALSE(object);
        return;
    }
    ASSERT_TRUE(object);
    EXPECT_TRUE(GetParam().isExpected(object.get()));
    EXPECT_EQ(object->refCount(), 1);
}

template<class T>
bool is(fw::Object* o) { return dynamic_cast<T*>(o) != nullptr; }

// Framework classes are found in any case, while plug-in classes need the exact name. FolderItem
// is not served at all.
INSTANTIATE_TEST_SUITE_P(Classes, NewInstance,
    ::testing::Values(InstanceCase{"TestThing", is<fw::PluginObject>},
                      InstanceCase{"date", is<fw::Date>},
                      InstanceCase{"Date", is<fw::Date>},
                      InstanceCase{"NilObjectException", is<fw::NilObjectException>},
                      InstanceCase{"nilobjectexception", is<fw::NilObjectException>},
                      InstanceCase{"IOException", is<fw::IOException>},
                      // Plug-in classes are matched exactly.
                      InstanceCase{"TESTTHING", nullptr},
                      InstanceCase{"FolderItem", nullptr},
                      InstanceCase{"NoSuchClass", nullptr},
                      InstanceCase{"", nullptr}));

TEST(NewInstance, SharedMethodOfThePluginMakesItsOwnClass)
{
    LoadTestKit();
    auto object = fw::Ref<fw::Object>::Adopt(AsObject(Entry<HostObject()>("TestThing.Make() As TestThing")()));
    ASSERT_TRUE(object);
    EXPECT_TRUE(is<fw::PluginObject>(object.get()));
}

// A class the launcher declares, as its generated C++ class would be.
struct Calls {
    std::vector<std::string> log;
    bool memoryWasZero = false;
};
// Shared by the hooks and by finalize, a virtual override with no other way to report. Every test
// that reads it resets it first.
Calls calls;

class LauncherWidget : public fw::PluginObject {
protected:
    void finalize() noexcept override { calls.log.push_back("finalize"); }
};

// The construct hook records whether the header and data it is given are all zero, then builds a
// LauncherWidget in place in that memory. The init hook runs next. Both log, so the tests can
// check their order.
fw::PluginClassDeclaration widgetDeclaration(char const* name, uint32_t dataSize)
{
    return fw::PluginClassDeclaration{
        name, dataSize,
        [dataSize](void* memory) -> fw::PluginObject* {
            calls.log.push_back("construct");
            calls.memoryWasZero = allZero(memory, 24 + dataSize);
            return new (memory) LauncherWidget();
        },
        [](fw::PluginObject*) { calls.log.push_back("init"); }};
}

TEST(DeclaredClass, IsBuiltByTheLaunchersHooksInZeroedMemory)
{
    calls = {};
    fw::DeclarePluginClass(widgetDeclaration("Widget", 40));
    // Dirtied at this class's own size, after declaring it.
    dirtyTheHeap(24 + 40);
    {
        fw::Ref<fw::PluginObject> widget = fw::NewPluginObject("Widget");
        ASSERT_TRUE(widget);
        EXPECT_NE(dynamic_cast<LauncherWidget*>(widget.get()), nullptr);
        EXPECT_TRUE(calls.memoryWasZero);
        // A second reference to the same object; finalize must wait until both Refs leave the
        // scope and then run once.
        fw::Ref<fw::PluginObject> second = widget;
    }
    EXPECT_EQ(calls.log, (std::vector<std::string>{"construct", "init", "finalize"}));
}

// Gadget is registered by the bundle with 4 bytes of data and declared here with 64. The host is
// expected to build it with the launcher's hooks and the larger size.
TEST(DeclaredClass, ThatABundleRegisteredUsesTheLaunchersHooksAndTheLargerSize)
{
    LoadTestKit();
    // Read before the declaration, to show that the bundle's constructor never runs.
    auto* gadgetsConstructed = Entry<int32_t()>("Gadget.Constructed() As Integer");
    int32_t const before = gadgetsConstructed();
    calls = {};
    fw::DeclarePluginClass(widgetDeclaration("Gadget", 64));

    fw::Ref<fw::PluginObject> gadget = fw::NewPluginObject("Gadget");
    ASSERT_TRUE(gadget);
    EXPECT_TRUE(calls.memoryWasZero);
    // The launcher's init calls the plug-in's constructor; the host does not.
    EXPECT_EQ(gadgetsConstructed(), before);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"construct", "init"}));
    // Its properties are still found through the bundle's record.
    auto* setInt = HostService<int32_t(HostObject, char const*, int32_t)>("REALSetPropValueInt");
    // A result of 1 means success. Serial is the bundle's field at the start of the instance data.
    EXPECT_EQ(setInt(AsHost(gadget.get()), "Serial", 7), 1);
    EXPECT_EQ(fw::intGetter(gadget.get(), 24), 7);
    // Past the bundle's 4 bytes, up to the launcher's 64, is the object's.
    fw::intSetter(gadget.get(), 24 + 60, -1);
    EXPECT_EQ(fw::intGetter(gadget.get(), 24 + 60), -1);
}

// Lock adds a reference and unlock removes one. Both are also called with null and must return
// normally.
TEST(LockAndUnlockObject, CountReferences)
{
    auto* lock = HostService<void(HostObject)>("REALLockObject");
    auto* unlock = HostService<void(HostObject)>("REALUnlockObject");
    auto date = fw::New<fw::Date>();
    lock(AsHost(date.get()));
    EXPECT_EQ(date->refCount(), 2);
    unlock(AsHost(date.get()));
    EXPECT_EQ(date->refCount(), 1);
    lock(nullptr);
    unlock(nullptr);
}

}
