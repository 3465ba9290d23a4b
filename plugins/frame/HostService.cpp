/*
 * Keeps the one host resolver and looks up services by name through it, caching each address in
 * the caller's own atomic word.
 */
#include "HostService.h"

namespace plugin_frame {

namespace {
std::atomic<HostFunctionResolver> resolverWord{nullptr};
}

void SetHostResolver(HostFunctionResolver resolver) noexcept
{
    // Release pairs with the acquire loads in HostService.
    resolverWord.store(resolver, std::memory_order_release);
}

void* HostService(std::atomic<void*>& cache, char const* name) noexcept
{
    void* address = cache.load(std::memory_order_acquire);
    if (address)
        return address;
    HostFunctionResolver resolver = resolverWord.load(std::memory_order_acquire);
    // Without a resolver every service is missing.
    address = resolver ? resolver(name) : nullptr;
    // A null answer is stored as well, so the next call asks again.
    cache.store(address, std::memory_order_release);
    return address;
}

}
