// Loading bundles and what registration makes of their records.

#include "Support.h"

#include "PluginObject.h"

#include <gtest/gtest.h>

#include <functional>

using namespace plugin_host_test;

namespace {

// A Plugins folder with parts that exist but cannot start.
class BrokenPlugins : public ::testing::Test {
protected:
    // Builds two bundles the host can find but not start: Broken.kpx with a text file as its part
    // 1, and NoMain.kpx linking a real shared object that has no REALPluginMain. Each folder is
    // made first because its file goes inside it.
    void SetUp() override
    {
        std::filesystem::create_directories(plugins.path() / "Broken.kpx");
        plugins.write("Broken.kpx/1.so", "not a shared object");
        std::filesystem::create_directories(plugins.path() / "NoMain.kpx");
        // A real shared object without REALPluginMain.
        std::filesystem::create_symlink(TARNHOLT_DIST_DIR "/libCoreFoundation.so", plugins.path() / "NoMain.kpx/1.so");
        fw::SetPluginsFolder(plugins.path().string());
    }
    // Clears the folder so later tests in the program do not resolve names against this scratch
    // path.
    void TearDown() override { fw::SetPluginsFolder(""); }

    ScratchFolder plugins;
};

// Both names reach a file, so a false result here means the part failed to start, not that the
// lookup failed.
TEST_F(BrokenPlugins, PartsThatCannotStartAreNotLoaded)
{
    EXPECT_FALSE(fw::RuntimeLoadPlugin(fw::String("Broken.kpx:1")));
    EXPECT_FALSE(fw::RuntimeLoadPlugin(fw::String("NoMain.kpx:1")));
}

struct LoadCase {
    char const* name;
    bool loads;
};

class LoadPlugin : public ::testing::TestWithParam<LoadCase> {
protected:
    void TearDown() override { fw::SetPluginsFolder(""); }
};

// Only a "bundle:part" name whose two halves both name something present loads. Each false case
// breaks one piece: a missing bundle or part, no separator, an empty half, or path steps.
TEST_P(LoadPlugin, LoadsOnlyAnExistingPartOfThePluginsFolder)
{
    fw::SetPluginsFolder(TEST_PLUGINS_DIR);
    EXPECT_EQ(fw::RuntimeLoadPlugin(fw::String(GetParam().name)), GetParam().loads);
}

INSTANTIATE_TEST_SUITE_P(Names, LoadPlugin,
    ::testing::Values(LoadCase{"TestKit.kpx:1", true},
                      LoadCase{"Missing.kpx:1", false},
                      LoadCase{"TestKit.kpx:9", false},
                      LoadCase{"TestKit.kpx", false},
                      LoadCase{"", false},
                      LoadCase{":1", false},
                      LoadCase{"TestKit.kpx:", false},
                      // These would name the real part if taken as paths.
                      LoadCase{"../Plugins/TestKit.kpx:1", false},
                      LoadCase{"..:Plugins/TestKit.kpx/1", false}));

// TestKitLoads counts how often the part started. Other tests in the program also call
// LoadTestKit, so a count of 1 shows a single start for the whole run.
TEST(LoadPluginTwice, StartsThePartOnce)
{
    LoadTestKit();
    LoadTestKit();
    EXPECT_EQ(Entry<int32_t()>("TestKitLoads() As Integer")(), 1);
}

// Registration writes dataOffset into the bundle's record. The value 24 is the offset the other
// tests add to every instance field.
TEST(RegisterClass, WritesTheHeaderSizeIntoDataOffset)
{
    LoadTestKit();
    PluginClassRecord const* record = fw::FindPluginClass("TestThing");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->dataOffset, 24u);
}

// PluginRegisterClass answers 0 for a name already taken, for a record without a name, and for
// null. The first two still get dataOffset rewritten, from the sentinel 7 to 24.
TEST(RegisterClass, RefusesADuplicateOrNamelessRecordButStillWritesDataOffset)
{
    LoadTestKit();
    auto* registerClass = HostService<int32_t(PluginClassRecord*)>("PluginRegisterClass");
    static PluginClassRecord duplicate{};
    duplicate.version = kPluginInterfaceVersion;
    duplicate.name = "TestThing";
    duplicate.dataOffset = 7;
    // A captureless lambda converts to a function pointer, so this constructor is distinct from
    // the one TestThing registered first.
    duplicate.constructor = [](HostObject) {};
    EXPECT_EQ(registerClass(&duplicate), 0);
    EXPECT_EQ(duplicate.dataOffset, 24u);
    // Had the duplicate replaced the first record, this key would lead to the lambda above.
    EXPECT_NE(fw::RuntimeLookupPluginEntrypoint(fw::String("TestThing.__init")),
              reinterpret_cast<void*>(duplicate.constructor));

    static PluginClassRecord nameless{};
    EXPECT_EQ(registerClass(&nameless), 0);
    EXPECT_EQ(nameless.dataOffset, 24u);
    EXPECT_EQ(registerClass(nullptr), 0);
}

// Each key and the record word it must lead to; a null word means the key
// must not exist.
struct KeyCase {
    char const* key;
    std::function<void*(PluginClassRecord const&)> word;
};

// Describes each case by its key, since the std::function has nothing readable to print.
void PrintTo(KeyCase const& c, std::ostream* os) { *os << c.key; }

class EntrypointKeys : public ::testing::TestWithParam<KeyCase> {};

// The expected word comes from the record the host holds, so each key is checked against the very
// function the bundle supplied. The indexes are positions in that record's method and property
// lists.
TEST_P(EntrypointKeys, LeadToTheRecordsFunctions)
{
    LoadTestKit();
    PluginClassRecord const* thing = fw::FindPluginClass("TestThing");
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(fw::RuntimeLookupPluginEntrypoint(fw::String(GetParam().key)), GetParam().word(*thing));
}

void* none(PluginClassRecord const&) { return nullptr; }

// A key is the class name and a dot, followed by one of these: __init, __exit, a method's
// declaration as written, that declaration plus ".Set", or a property name plus ".Get" or ".Set".
// Shared methods use the same form as instance methods.
INSTANTIATE_TEST_SUITE_P(Forms, EntrypointKeys,
    ::testing::Values(
        KeyCase{"TestThing.__init", [](auto& r) { return reinterpret_cast<void*>(r.constructor); }},
        KeyCase{"TestThing.__exit", [](auto& r) { return reinterpret_cast<void*>(r.destructor); }},
        KeyCase{"TestThing.Poke(value As Integer)", [](auto& r) { return r.methods[0].function; }},
        KeyCase{"TestThing.Level(index As Integer) As Integer", [](auto& r) { return r.methods[1].function; }},
        KeyCase{"TestThing.Level(index As Integer) As Integer.Set", [](auto& r) { return r.methods[1].setter; }},
        KeyCase{"TestThing.Make() As TestThing", [](auto& r) { return r.sharedMethods[2].function; }},
        KeyCase{"TestThing.Count.Get", [](auto& r) { return r.properties[2].getter; }},
        KeyCase{"TestThing.Count.Set", [](auto& r) { return r.properties[2].setter; }},
        KeyCase{"TestThing.Total.Get", [](auto& r) { return r.properties[3].getter; }},
        // No setter, or the host's own field access: no function to find.
        KeyCase{"TestThing.Total.Set", none},
        KeyCase{"TestThing.Size.Get", none},
        KeyCase{"TestThing.Label.Set", none},
        KeyCase{"TestThing.Poke(value As Integer).Set", none},
        // Keys hold the declaration byte for byte, after the class name.
        KeyCase{"TestThing.Poke(value as integer)", none},
        KeyCase{"TestThing.Poke", none},
        KeyCase{"testthing.__init", none},
        KeyCase{"Poke(value As Integer)", none},
        KeyCase{"TestThing.TestKitLoads() As Integer", none}));

// A global function has no class prefix, so its declaration alone is the key.
TEST(EntrypointKeys, GlobalFunctionIsCallableByItsBareDeclaration)
{
    LoadTestKit();
    EXPECT_EQ(Entry<int32_t()>("TestKitLoads() As Integer")(), 1);
}

// Each call gives a fresh block whose words start at 0. A count of 0 still gives a pointer, and a
// negative count gives null.
TEST(EntrypointsTable, IsZeroedAndDistinctPerCall)
{
    uint32_t* a = fw::RuntimeAllocatePluginEntrypointsTable(5);
    uint32_t* b = fw::RuntimeAllocatePluginEntrypointsTable(5);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a[i], 0u);
    EXPECT_NE(fw::RuntimeAllocatePluginEntrypointsTable(0), nullptr);
    EXPECT_EQ(fw::RuntimeAllocatePluginEntrypointsTable(-1), nullptr);
}

// Names match exactly: the lower-case spelling of REALBuildString misses, as do empty and null
// names.
TEST(HostResolver, AnswersNullForUnknownNames)
{
    EXPECT_EQ(fw::HostServiceResolver("NoSuchService"), nullptr);
    EXPECT_EQ(fw::HostServiceResolver(""), nullptr);
    EXPECT_EQ(fw::HostServiceResolver(nullptr), nullptr);
    EXPECT_EQ(fw::HostServiceResolver("realbuildstring"), nullptr);
    EXPECT_NE(fw::HostServiceResolver("REALBuildString"), nullptr);
}

}
