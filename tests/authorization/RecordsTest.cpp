// The class records as the host sees them, and the launcher's keys that
// must find every function of the bundle.

#include "VostrelFixture.h"

#include "PluginObject.h"
#include "glue/EntrypointTable.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace tarnholt;
using namespace vostreltest;

namespace {

// One expected property: its name and type as the record's texts, and its byte offset in the
// instance data, compared with fieldOffset.
struct Property {
    std::string name, type;
    uint32_t offset;
};

// One row of the table: what fw::FindPluginClass must return for name, in record order, plus the
// index of the class's first key in the launcher's entry table.
struct ClassCase {
    char const* name;
    uint32_t dataSize;
    bool constructor;
    std::vector<Property> properties;
    std::vector<std::string> methods;
    std::vector<std::string> setters; // declarations of the methods with a setter
    int firstEntry;                   // the class's first entry in the launcher's table
};

// Properties are listed in the order the records hold them, not by offset; e.g.
// AuthorizationItemDWK's Flags at 8 comes before Name at 0. Only AuthorizationDWK has a
// constructor, so only its keys start at __init; the others start at __exit.
std::vector<ClassCase> const kClasses = {
    {"AuthorizationItemDWK", 12, false,
     {{"Flags", "Integer", 8}, {"Name", "String", 0}, {"Value", "String", 4}},
     {}, {}, kAuthorizationItemDWK_exit},
    {"AuthorizationItemSetDWK", 8, false,
     {{"Count", "Integer", 4}},
     {"Item(index as integer) as AuthorizationItemDWK", "Append(item as AuthorizationItemDWK)",
      "Remove(index as integer)"},
     {"Item(index as integer) as AuthorizationItemDWK"}, kAuthorizationItemSetDWK_exit},
    {"AuthorizationDWK", 48, true,
     {{"LastError", "Integer", 4}, {"Authorized", "Boolean", 8}, {"KeepRights", "Boolean", 45},
      {"Handle", "Integer", 0}, {"Release", "Boolean", 44}, {"StreamHandle", "Integer", 40},
      {"kAuthorizationRightExecute", "String", 12}, {"kAuthorizationFlagDefaults", "Integer", 16},
      {"kAuthorizationFlagInteractionAllowed", "Integer", 24}, {"kAuthorizationFlagExtendRights", "Integer", 20},
      {"kAuthorizationFlagPartialRights", "Integer", 28}, {"kAuthorizationFlagDestroyRights", "Integer", 32},
      {"kAuthorizationFlagPreAuthorize", "Integer", 36}},
     {"Authorize(rights as AuthorizationItemSetDWK, flags as integer, byref outrights as AuthorizationItemSetDWK)",
      "Authorize(rights as AuthorizationItemSetDWK, flags as integer)", "SimpleAuthorize", "Close",
      "ExternalForm as string", "Info as AuthorizationItemSetDWK", "Available as boolean",
      "NewAuthorization(rights as AuthorizationItemSetDWK, flags as integer) as Boolean",
      "SimpleNewAuthorization as Boolean", "NewAuthorizationFromExternalForm(s as string) as Boolean", "CloseStream",
      "WriteStream(s as string) as integer", "ReadStream(count as integer) as string", "EOFStream as boolean",
      "FlushStream", "Wait as integer", "MakeStreamAsyncron", "Execute(toolpath as string, parameters() as string)",
      "Execute(toolpath as string, parameters() as string, openstream as boolean)"},
     {}, kAuthorizationDWK_init},
};

// Each TEST_P runs once per row of kClasses, and VostrelTest loads the bundle before the suite.
class Records : public VostrelTest, public testing::WithParamInterface<ClassCase> {};

// The fixed words must hold version 9, no superclass and a data offset of 24, and every reserved,
// constant, flag and shared-method slot must be zero or null.
TEST_P(Records, HoldTheClassWordByWord)
{
    ClassCase const& k = GetParam();
    PluginClassRecord const* r = fw::FindPluginClass(k.name);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(9u, r->version);
    EXPECT_STREQ(k.name, r->name);
    EXPECT_EQ(nullptr, r->superName);
    EXPECT_EQ(k.dataSize, r->dataSize);
    EXPECT_EQ(24u, r->dataOffset);
    // Only some classes have a constructor, but every class must have a destructor, which the
    // second test keys as __exit.
    EXPECT_EQ(k.constructor, r->constructor != nullptr);
    EXPECT_NE(nullptr, r->destructor);
    for (uint32_t w : r->reserved1)
        EXPECT_EQ(0u, w);
    EXPECT_EQ(nullptr, r->constants);
    EXPECT_EQ(0u, r->constantCount);
    EXPECT_EQ(0u, r->flags);
    EXPECT_EQ(0u, r->reserved2[0]);
    EXPECT_EQ(0u, r->reserved2[1]);
    EXPECT_EQ(nullptr, r->sharedMethods);
    EXPECT_EQ(0u, r->sharedMethodCount);

    // ASSERT rather than EXPECT, because the loop indexes r->properties by the row's count and a
    // shorter record would be read past its end.
    ASSERT_EQ(k.properties.size(), r->propertyCount);
    for (size_t i = 0; i < k.properties.size(); ++i) {
        PluginPropertyRecord const& p = r->properties[i];
        // Names the property in every failure reported during this pass of the loop.
        SCOPED_TRACE(k.properties[i].name);
        EXPECT_EQ(nullptr, p.group);
        EXPECT_EQ(k.properties[i].name, p.name);
        EXPECT_EQ(k.properties[i].type, p.type);
        EXPECT_EQ(k.properties[i].offset, p.fieldOffset);
        EXPECT_EQ(0u, p.flags);
        // Each property has kPluginNoAccessor as both getter and setter, which leaves fieldOffset
        // as its only link to the data.
        EXPECT_EQ(kPluginNoAccessor, p.getter);
        EXPECT_EQ(kPluginNoAccessor, p.setter);
        EXPECT_EQ(0u, p.reserved[0] | p.reserved[1] | p.reserved[2]);
    }

    ASSERT_EQ(k.methods.size(), r->methodCount);
    // A class without methods must have a null methods pointer, not a pointer to an empty array.
    EXPECT_EQ(k.methods.empty(), r->methods == nullptr);
    for (size_t i = 0; i < k.methods.size(); ++i) {
        PluginMethodRecord const& m = r->methods[i];
        SCOPED_TRACE(k.methods[i]);
        EXPECT_EQ(k.methods[i], m.declaration);
        EXPECT_NE(nullptr, m.function);
        EXPECT_EQ(0u, m.flags);
        // A method has a setter exactly when its declaration is in the row's setters; e.g. in
        // AuthorizationItemSetDWK only Item(index as integer) has one.
        bool const assignable = std::find(k.setters.begin(), k.setters.end(), k.methods[i]) != k.setters.end();
        EXPECT_EQ(assignable, m.setter != nullptr);
    }
}

// The launcher finds every function by "Class.declaration" (and __init,
// __exit, .Set); the keys must be the records' texts byte for byte.
TEST_P(Records, AnswerEveryKeyOfTheLaunchersTable)
{
    ClassCase const& k = GetParam();
    PluginClassRecord const* r = fw::FindPluginClass(k.name);
    ASSERT_NE(nullptr, r);
    // Each key is the class name, a dot, then the record's text, e.g.
    // "AuthorizationItemDWK.__exit".
    std::string const prefix = std::string(k.name) + ".";
    // The table's entries are compared as uint32_t, so each function pointer is cut to its low 32
    // bits the same way.
    auto address = [](void const* f) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f)); };

    // Keys go in the order the table must hold them: __init if there is a constructor, then
    // __exit, each method, then a .Set key for each method with a setter. E.g.
    // AuthorizationItemSetDWK gives __exit, three methods and Item(...).Set, which is five entries
    // from kAuthorizationItemSetDWK_exit.
    std::vector<std::pair<std::string, uint32_t>> expected;
    if (r->constructor)
        expected.emplace_back(prefix + "__init", address(reinterpret_cast<void const*>(r->constructor)));
    expected.emplace_back(prefix + "__exit", address(reinterpret_cast<void const*>(r->destructor)));
    for (uint32_t i = 0; i < r->methodCount; ++i)
        expected.emplace_back(prefix + r->methods[i].declaration, address(r->methods[i].function));
    for (uint32_t i = 0; i < r->methodCount; ++i)
        if (r->methods[i].setter)
            expected.emplace_back(prefix + r->methods[i].declaration + ".Set", address(r->methods[i].setter));

    // Stops here, because indexing a null table below would crash.
    ASSERT_NE(nullptr, gPluginEntrypoints);
    for (size_t i = 0; i < expected.size(); ++i) {
        // A class's entries are consecutive, so the i-th expected key sits at firstEntry + i.
        int const entry = k.firstEntry + static_cast<int>(i);
        EXPECT_EQ(expected[i].first, EntrypointKey(entry));
        EXPECT_EQ(expected[i].second, gPluginEntrypoints[entry]) << expected[i].first;
    }
}

// Each case is named after its class, e.g.
// Classes/Records.HoldTheClassWordByWord/AuthorizationDWK.
INSTANTIATE_TEST_SUITE_P(Classes, Records, testing::ValuesIn(kClasses),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(VostrelTest, TheObjectIsClosedWhenItGoes)
{
    PluginClassRecord const* r = fw::FindPluginClass("AuthorizationDWK");
    ASSERT_NE(nullptr, r);
    // The destructor is the same function as the fourth method, Close, so dropping the object
    // closes it just as calling Close does.
    EXPECT_EQ(reinterpret_cast<void*>(r->destructor), r->methods[3].function);
}

}
