#pragma once

// A fresh folder under the temporary directory, removed with everything in
// it when the test ends. Its path is canonical (links resolved), as the file
// system reports paths.

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;

    std::filesystem::path const& path() const { return path_; }
    std::filesystem::path operator/(std::string const& name) const { return path_ / name; }

    // Writes a file (mode 0644 unless given) and returns its path.
    std::filesystem::path write(std::string const& name, std::string_view bytes, unsigned mode = 0644) const;

private:
    std::filesystem::path path_;
};

// The whole file; empty when it cannot be read.
std::string ReadFile(std::filesystem::path const& path);
// Replaces the file's contents; throws std::runtime_error when that fails.
void WriteFile(std::filesystem::path const& path, std::string_view bytes);

}
