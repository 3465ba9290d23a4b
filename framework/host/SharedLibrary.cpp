/*
 * Owns one dlopen handle and closes it when the object goes or takes another by move assignment; a
 * move hands the handle over and leaves the source null, and failed opens and lookups become
 * SharedLibraryError with dlerror's text.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace fw {

namespace {
std::string lastDlError(std::string const& fallback)
{
    char const* message = dlerror();
    return message ? std::string(message) : fallback;
}
}

SharedLibrary SharedLibrary::Open(std::string const& path)
{
    // Clears any earlier message so that a failure reports this dlopen's reason, or the path-based
    // fallback when there is none.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw SharedLibraryError(lastDlError(path + ": cannot be opened"));
    return SharedLibrary(handle, path);
}

SharedLibrary::SharedLibrary(SharedLibrary&& o) noexcept
    : handle_(std::exchange(o.handle_, nullptr))
    , path_(std::move(o.path_))
{
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& o) noexcept
{
    if (this != &o) {
        if (handle_)
            dlclose(handle_);
        handle_ = std::exchange(o.handle_, nullptr);
        path_ = std::move(o.path_);
    }
    return *this;
}

SharedLibrary::~SharedLibrary()
{
    if (handle_)
        dlclose(handle_);
}

void* SharedLibrary::symbol(char const* name) const
{
    dlerror();
    void* address = dlsym(handle_, name);
    // A symbol may legitimately sit at address 0 only in theory; dlerror()
    // is what tells a missing symbol apart.
    if (char const* message = dlerror())
        throw SharedLibraryError(message);
    // A symbol found at a null address is still refused, with the library's path and the symbol's
    // name.
    if (!address)
        throw SharedLibraryError(path_ + ": " + name + " is null");
    return address;
}

}
