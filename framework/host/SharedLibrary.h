#pragma once

// One shared object opened with dlopen, closed when its owner goes. Errors
// carry dlerror()'s message, which names the file and the reason.

#include <stdexcept>
#include <string>

namespace fw {

class SharedLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SharedLibrary {
public:
    // Binds every symbol now (a missing one fails here, not at a later
    // call) and keeps the library's symbols to itself.
    static SharedLibrary Open(std::string const& path);

    SharedLibrary(SharedLibrary&& o) noexcept;
    SharedLibrary& operator=(SharedLibrary&& o) noexcept;
    SharedLibrary(SharedLibrary const&) = delete;
    SharedLibrary& operator=(SharedLibrary const&) = delete;
    ~SharedLibrary();

    // The address of a symbol of the library; raises SharedLibraryError when
    // it has none of that name.
    void* symbol(char const* name) const;

    std::string const& path() const { return path_; }

private:
    SharedLibrary(void* handle, std::string path) noexcept : handle_(handle), path_(std::move(path)) {}

    void* handle_ = nullptr;
    std::string path_;
};

}
