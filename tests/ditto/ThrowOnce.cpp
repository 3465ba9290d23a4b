// Preloaded into ditto to raise one C++ exception where nothing real throws
// on demand, so the tests can watch what a thread's exception leaves behind.
// DITTO_THROW_AFTER_WRITES=N counts the file writes ditto makes through
// write(); DITTO_THROW_ON says where the exception comes from:
//   "write"  the Nth write throws, after its data reached the file (the
//            writing thread, in the middle of a file);
//   "reader" once N writes are done, the next piece inflated through
//            minizip throws std::bad_alloc instead (the reading thread, in
//            the middle of a deflated entry).
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

std::atomic<long> writes{0};
std::atomic<bool> thrown{false};

long throwAfter()
{
    const char* text = std::getenv("DITTO_THROW_AFTER_WRITES");
    return text ? std::atol(text) : 0L;
}

bool throwsOn(const char* where)
{
    const char* mode = std::getenv("DITTO_THROW_ON");
    return mode && std::strcmp(mode, where) == 0;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    static auto const real = next<ssize_t (*)(int, const void*, size_t)>("write");
    ssize_t written = real(fd, data, size);
    long count = ++writes;
    if (count == throwAfter() && throwsOn("write") && !thrown.exchange(true))
        throw std::runtime_error("injected failure");
    return written;
}

extern "C" int unzReadCurrentFile(void* file, void* buffer, unsigned size)
{
    static auto const real = next<int (*)(void*, void*, unsigned)>("unzReadCurrentFile");
    if (throwAfter() > 0 && writes.load() >= throwAfter() && throwsOn("reader") && !thrown.exchange(true))
        throw std::bad_alloc();
    return real(file, buffer, size);
}
