/*
 * Loads the test and framework bundles for the plug-in host tests, turns host strings into
 * std::string, and counts host-service lookups made by the program's own copy of the frame. A
 * global gtest environment starts that frame with CountingResolver::Resolve before any test runs.
 * From then on, every lookup the frame makes passes through mutex-guarded counts that tests can
 * read. Withhold makes the next few asks for a name answer null before the host's answers resume.
 */
#include "Support.h"

#include "PluginFrame.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace plugin_host_test {

namespace {

struct Counts {
    std::mutex mutex;
    std::map<std::string, int> lookups;
    std::map<std::string, int> withheld;
};

// Built on first use, so the counts exist whenever the first lookup arrives.
Counts& counts()
{
    static Counts c;
    return c;
}

// Starts the program's copy of the frame, before any test runs.
class FrameEnvironment : public ::testing::Environment {
public:
    void SetUp() override { REALPluginMain(&CountingResolver::Resolve); }
};

[[maybe_unused]] ::testing::Environment* const frameEnvironment
    = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

}

int bundleClassRegistrations = 0;

void LoadTestKit()
{
    fw::SetPluginsFolder(TEST_PLUGINS_DIR);
    bool const loaded = fw::RuntimeLoadPlugin(fw::String("TestKit.kpx:1"));
    // Resetting the folder keeps later loads from searching it.
    fw::SetPluginsFolder("");
    if (!loaded)
        throw std::runtime_error("TestKit.kpx:1 did not load");
}

void LoadFrameworkPlugins()
{
    fw::SetPluginsFolder(TARNHOLT_DIST_DIR "/Plugins");
    for (char const* name : {"Crypto.kpx:0", "InternetEncodings.kpx:0", "Shell.kpx:0"})
        if (!fw::RuntimeLoadPlugin(fw::String(name)))
            throw std::runtime_error(std::string(name) + " did not load");
    fw::SetPluginsFolder("");
}

std::string Bytes(HostString const* s)
{
    if (!s)
        return "<nil>";
    // Text is taken from the byte after buffer's first, length bytes long, so embedded zero bytes
    // are kept.
    return std::string(s->buffer + 1, static_cast<size_t>(s->length));
}

void* CountingResolver::Resolve(char const* name)
{
    {
        std::lock_guard lock(counts().mutex);
        ++counts().lookups[name];
        // A name never withheld gets a fresh zero entry here and falls through to the host.
        int& withheld = counts().withheld[name];
        if (withheld > 0) {
            --withheld;
            return nullptr;
        }
    }
    // The host is asked after the lock is released, so the mutex is not held during its call.
    return fw::HostServiceResolver(name);
}

int CountingResolver::Lookups(std::string const& name)
{
    std::lock_guard lock(counts().mutex);
    return counts().lookups[name];
}

void CountingResolver::Withhold(std::string const& name, int asks)
{
    std::lock_guard lock(counts().mutex);
    // Replaces any earlier count; Withhold("x", 2) nulls the next two asks for "x", the third
    // reaches the host, and Lookups counts all three.
    counts().withheld[name] = asks;
}

}

// The program's copy of the frame registers nothing of its own.
extern "C" void RegisterBundleClasses()
{
    ++plugin_host_test::bundleClassRegistrations;
}
