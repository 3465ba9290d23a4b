#pragma once

// Mounts for fault tests (a small tmpfs as a full disk, a read-only bind)
// made in a mount namespace of this test process only (PrivateMounts.cpp),
// so a test that crashes leaves no mount behind on the machine.

#include <cstddef>
#include <filesystem>
#include <string>

namespace e2e {

// Whether this process has mounts of its own (it needs root or a user
// namespace); without them the tests that mount are skipped.
bool PrivateMountsAvailable();

// A mount that is undone when the object goes.
class Mount {
public:
    // A tmpfs of `bytes` over the folder `at`, with room for `inodes` files
    // and folders when that is not 0.
    static Mount Tmpfs(std::filesystem::path const& at, size_t bytes, size_t inodes = 0);
    // The folder `at` made read-only in place.
    static Mount ReadOnly(std::filesystem::path const& at);
    Mount(Mount&& other) noexcept : at_(std::move(other.at_)) { other.at_.clear(); }
    Mount(Mount const&) = delete;
    ~Mount();

private:
    explicit Mount(std::filesystem::path at) : at_(std::move(at)) {}
    std::filesystem::path at_;
};

}
