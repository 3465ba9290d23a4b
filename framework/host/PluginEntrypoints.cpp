#include "PluginEntrypoints.h"

#include "PluginRegistry.h"

#include <memory>
#include <mutex>
#include <vector>

namespace fw {

uint32_t* RuntimeAllocatePluginEntrypointsTable(int32_t count)
{
    if (count < 0)
        return nullptr;
    // Tables are filled once at start-up and read until exit; never freed, so
    // glue running during shutdown still finds them.
    static std::mutex mutex;
    static auto* tables = new std::vector<std::unique_ptr<uint32_t[]>>;
    auto table = std::make_unique<uint32_t[]>(static_cast<size_t>(count) + (count == 0 ? 1 : 0));
    std::lock_guard lock(mutex);
    tables->push_back(std::move(table));
    return tables->back().get();
}

void* RuntimeLookupPluginEntrypoint(String const& key)
{
    return PluginRegistry::instance().findEntrypoint(key.view());
}

}
