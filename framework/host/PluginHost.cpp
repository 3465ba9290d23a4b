/*
 * Loads plug-in parts under one process-wide, lock-guarded state. A "PACKAGE:PART" name is
 * checked, turned into PluginsFolder()/PACKAGE/PART.so, opened, and its REALPluginMain is run with
 * HostServiceResolver. The path enters the started set before main runs, so each path is started
 * at most once, and its library is kept in the state.
 */
#include "PluginHost.h"

#include "SharedLibrary.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace fw {

namespace {

struct LoadedPlugins {
    std::mutex mutex;
    std::string folder;
    std::set<std::string> started;
    // Bundles stay loaded for the life of the process: their records and
    // functions are registered with the host and objects call into them up
    // to the end.
    std::vector<SharedLibrary> libraries;
};

LoadedPlugins& loaded()
{
    // Never deleted, so the state and the libraries it holds outlive static destruction.
    static auto* state = new LoadedPlugins;
    return *state;
}

std::string defaultPluginsFolder()
{
    std::error_code ec;
    // If the link cannot be read, the relative path "Plugins" is used, which resolves against the
    // working directory.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "Plugins";
    return (exe.parent_path() / "Plugins").string();
}

// One path component each: nothing in a plug-in name may reach outside
// the Plugins folder.
bool isPlainComponent(std::string_view s)
{
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos
        && s.find('\0') == std::string_view::npos;
}

void complain(std::string const& name, std::string const& why)
{
    std::fprintf(stderr, "plug-in %s not loaded: %s\n", name.c_str(), why.c_str());
}

}

void SetPluginsFolder(std::string path)
{
    std::lock_guard lock(loaded().mutex);
    loaded().folder = std::move(path);
}

std::string PluginsFolder()
{
    std::lock_guard lock(loaded().mutex);
    return loaded().folder.empty() ? defaultPluginsFolder() : loaded().folder;
}

bool RuntimeLoadPlugin(String const& name)
{
    std::string_view const text = name.view();
    // Only the first colon splits: "A.kpx:B:C" gives part "B:C", which passes the check because
    // only '/' and NUL are refused.
    size_t const colon = text.find(':');
    if (colon == std::string_view::npos) {
        complain(name.str(), "expected PACKAGE.kpx:PART");
        return false;
    }
    std::string_view const package = text.substr(0, colon);
    std::string_view const part = text.substr(colon + 1);
    if (!isPlainComponent(package) || !isPlainComponent(part)) {
        complain(name.str(), "not a plain package and part name");
        return false;
    }
    std::string const path = PluginsFolder() + "/" + std::string(package) + "/" + std::string(part) + ".so";

    LoadedPlugins& state = loaded();
    {
        std::lock_guard lock(state.mutex);
        // The path is checked again after opening, under the lock, because two callers can both
        // get past this point.
        if (state.started.count(path))
            return true;
    }
    PluginMainFunction main = nullptr;
    try {
        SharedLibrary library = SharedLibrary::Open(path);
        main = reinterpret_cast<PluginMainFunction>(library.symbol("REALPluginMain"));
        std::lock_guard lock(state.mutex);
        if (!state.started.insert(path).second)
            return true; // started meanwhile by another caller
        state.libraries.push_back(std::move(library));
    } catch (SharedLibraryError const& e) {
        complain(name.str(), e.what());
        return false;
    }
    try {
        // Runs outside the lock. A start-up that throws returns false, yet its path stays in
        // started, so naming the part again returns true.
        main(&HostServiceResolver);
    } catch (std::exception const& e) {
        // What the bundle registered before it failed stays registered.
        complain(name.str(), std::string("its start-up failed: ") + e.what());
        return false;
    } catch (...) {
        complain(name.str(), "its start-up failed");
        return false;
    }
    return true;
}

}
