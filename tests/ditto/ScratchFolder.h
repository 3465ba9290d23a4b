#pragma once

#include <filesystem>
#include <string>

namespace ditto_test {

// A fresh folder under the system temp folder, removed with everything in
// it (read-only folders included) when the test ends.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Small file helpers for building fixtures.
void writeFile(const std::filesystem::path& path, const std::string& content);
std::string readFile(const std::filesystem::path& path);

} // namespace ditto_test
