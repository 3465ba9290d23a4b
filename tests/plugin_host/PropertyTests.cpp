// Properties as bundles reach them through the host (by name), and the typed
// field accessors the launcher's glue uses.

#include "Support.h"

#include "Date.h"
#include "Exceptions.h"
#include "PluginFields.h"
#include "PluginObject.h"

#include <gtest/gtest.h>

using namespace plugin_host_test;

namespace {

using GetInt = int32_t(HostObject, char const*, int32_t*);
using SetInt = int32_t(HostObject, char const*, int32_t);
using SetString = int32_t(HostObject, char const*, HostString*);

// TestThing's instance data, as the test bundle lays it out.
constexpr int32_t sizeField = 24 + 0;
constexpr int32_t labelField = 24 + 4;
constexpr int32_t countField = 24 + 8;

// Loads the bundle first, since TestThing exists only once the bundle has registered it.
fw::Ref<fw::Object> newThing()
{
    LoadTestKit();
    return fw::NewPluginObject("TestThing");
}

// A framework object, so the cases run against both kinds of object.
fw::Ref<fw::Object> newException() { return fw::New<fw::RuntimeException>(); }

struct IntCase {
    char const* title;
    fw::Ref<fw::Object> (*make)();
    char const* name;
    bool canSet;
    bool canGet;
};

void PrintTo(IntCase const& c, std::ostream* os) { *os << c.title; }

class IntProperty : public ::testing::TestWithParam<IntCase> {};

// The value starts at the sentinel -7, so a refused read can be shown to leave it untouched. When
// both calls succeed, the read returns the 1234 just written; for a read-only property only the
// read is checked.
TEST_P(IntProperty, IsSetAndReadByNameWhereTheClassAllows)
{
    IntCase const& c = GetParam();
    fw::Ref<fw::Object> object = c.make();
    ASSERT_TRUE(object);
    HostObject o = AsHost(object.get());
    EXPECT_EQ(HostService<SetInt>("REALSetPropValueInt")(o, c.name, 1234), c.canSet ? 1 : 0);
    int32_t value = -7;
    EXPECT_EQ(HostService<GetInt>("REALGetPropValueInt")(o, c.name, &value), c.canGet ? 1 : 0);
    if (c.canSet && c.canGet) {
        EXPECT_EQ(value, 1234);
    }
    if (!c.canGet) {
        EXPECT_EQ(value, -7);
    }
}

// Names match in any case for both kinds of object. Message and Label are strings, so integer
// access to them is refused. Total has a getter but no setter, and Outside, a field past the
// instance data, is refused both ways.
INSTANTIATE_TEST_SUITE_P(Properties, IntProperty,
    ::testing::Values(
        IntCase{"FrameworkInteger", newException, "ErrorNumber", true, true},
        IntCase{"FrameworkNameInAnyCase", newException, "errornumber", true, true},
        IntCase{"FrameworkStringIsNotInteger", newException, "Message", false, false},
        IntCase{"FrameworkUnknown", newException, "Nope", false, false},
        IntCase{"PluginField", newThing, "Size", true, true},
        IntCase{"PluginAccessors", newThing, "Count", true, true},
        IntCase{"PluginNameInAnyCase", newThing, "count", true, true},
        IntCase{"PluginReadOnly", newThing, "Total", false, true},
        IntCase{"PluginStringIsNotInteger", newThing, "Label", false, false},
        IntCase{"PluginFieldOutsideTheData", newThing, "Outside", false, false},
        IntCase{"PluginUnknown", newThing, "Nope", false, false}));

// Size is a bare field read at sizeField, and Count goes through the bundle's accessors into
// countField. Total's getter then gives 12, the value just set on Count.
TEST(IntProperty, ReachesThePluginsFieldOrAccessor)
{
    fw::Ref<fw::Object> thing = newThing();
    HostObject o = AsHost(thing.get());
    auto* setInt = HostService<SetInt>("REALSetPropValueInt");
    ASSERT_EQ(setInt(o, "Size", 11), 1);
    EXPECT_EQ(fw::intGetter(thing.get(), sizeField), 11);
    ASSERT_EQ(setInt(o, "Count", 12), 1);
    EXPECT_EQ(fw::intGetter(thing.get(), countField), 12);
    int32_t total = 0;
    ASSERT_EQ(HostService<GetInt>("REALGetPropValueInt")(o, "Total", &total), 1);
    EXPECT_EQ(total, 12);
}

// A nil object, a nil name or a nil output pointer each make the call answer 0.
TEST(IntProperty, NilObjectOrNameFails)
{
    int32_t value = 0;
    EXPECT_EQ(HostService<SetInt>("REALSetPropValueInt")(nullptr, "Size", 1), 0);
    EXPECT_EQ(HostService<GetInt>("REALGetPropValueInt")(nullptr, "Size", &value), 0);
    fw::Ref<fw::Object> e = newException();
    EXPECT_EQ(HostService<GetInt>("REALGetPropValueInt")(AsHost(e.get()), nullptr, &value), 0);
    EXPECT_EQ(HostService<GetInt>("REALGetPropValueInt")(AsHost(e.get()), "ErrorNumber", nullptr), 0);
}

TEST(StringProperty, SetsAFrameworkObjectsProperty)
{
    auto e = fw::New<fw::RuntimeException>();
    fw::String text("hello");
    // Framework property names match in any case here too.
    EXPECT_EQ(HostService<SetString>("REALSetPropValueString")(AsHost(e.get()), "message", text.get()), 1);
    EXPECT_EQ(e->Message().str(), "hello");
    // A string is refused for an integer property.
    EXPECT_EQ(HostService<SetString>("REALSetPropValueString")(AsHost(e.get()), "ErrorNumber", text.get()), 0);
}

// Traced counts: first starts at 1 and the field's hold makes 2. Replacing it with second gives
// first back to 1 and raises second to 2. Setting Size to a string is refused. Dropping the object
// lets the bundle's destructor release second to 1.
TEST(StringProperty, PluginFieldKeepsOneReferenceUntilTheObjectGoes)
{
    fw::Ref<fw::Object> thing = newThing();
    auto* setString = HostService<SetString>("REALSetPropValueString");
    fw::String first("first"), second("second");
    ASSERT_EQ(setString(AsHost(thing.get()), "Label", first.get()), 1);
    EXPECT_EQ(first.get()->refCount, 2);
    ASSERT_EQ(setString(AsHost(thing.get()), "Label", second.get()), 1);
    EXPECT_EQ(first.get()->refCount, 1);
    EXPECT_EQ(second.get()->refCount, 2);
    EXPECT_EQ(fw::stringGetter(thing.get(), labelField).str(), "second");
    EXPECT_EQ(setString(AsHost(thing.get()), "Size", second.get()), 0);
    thing = nullptr; // the bundle's destructor gives its reference back
    EXPECT_EQ(second.get()->refCount, 1);
}

TEST(FieldAccessors, ReadAndWriteTheInstanceData)
{
    fw::Ref<fw::Object> thing = newThing();
    fw::intSetter(thing.get(), countField, -5);
    EXPECT_EQ(fw::intGetter(thing.get(), countField), -5);
    fw::boolSetter(thing.get(), sizeField, true);
    EXPECT_TRUE(fw::boolGetter(thing.get(), sizeField));
    // Reading the slot as an integer after boolSetter(true) gives 1.
    EXPECT_EQ(fw::intGetter(thing.get(), sizeField), 1);
    fw::boolSetter(thing.get(), sizeField, false);
    EXPECT_FALSE(fw::boolGetter(thing.get(), sizeField));
}

TEST(FieldAccessors, StringAndObjectSettersRetainTheNewAndReleaseTheOld)
{
    fw::Ref<fw::Object> thing = newThing();
    // Use the spare words at the end of TestThing's data for an object.
    constexpr int32_t objectField = 24 + 36;
    auto a = fw::New<fw::Date>();
    auto b = fw::New<fw::Date>();
    fw::objSetter(thing.get(), objectField, a.get());
    EXPECT_EQ(a->refCount(), 2);
    // Setting the object already held leaves the count at 2, with no extra hold.
    fw::objSetter(thing.get(), objectField, a.get()); // the same again
    EXPECT_EQ(a->refCount(), 2);
    fw::objSetter(thing.get(), objectField, b.get());
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(fw::objGetter(thing.get(), objectField).get(), b.get());
    // Setting nil releases b, leaving only the test's own reference.
    fw::objSetter(thing.get(), objectField, nullptr);
    EXPECT_EQ(b->refCount(), 1);

    fw::String s("text");
    fw::stringSetter(thing.get(), labelField, s);
    // Setting s twice still leaves one hold by the field, so the count is 2. The getter returns a
    // new reference, making 3, and setting an empty String then drops the field's hold.
    fw::stringSetter(thing.get(), labelField, s);
    EXPECT_EQ(s.get()->refCount, 2);
    fw::String got = fw::stringGetter(thing.get(), labelField);
    EXPECT_EQ(s.get()->refCount, 3);
    fw::stringSetter(thing.get(), labelField, fw::String());
    EXPECT_EQ(s.get()->refCount, 2); // s and got
}

TEST(FieldAccessors, NilObjectRaisesNilObjectException)
{
    // Both the getters and the setters check for a nil object and throw.
    EXPECT_THROW(fw::intGetter(nullptr, 24), fw::Exception);
    EXPECT_THROW(fw::stringSetter(nullptr, 24, fw::String("x")), fw::Exception);
}

}
