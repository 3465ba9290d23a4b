#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ditto_test {

// One entry written with Python's zipfile, which stores names exactly as
// given (hostile ones included) and any attributes we ask for.
struct ZipEntry {
    std::string name;
    std::string data;
    int createSystem = 3;                // 3 = Unix, 0 = MS-DOS.
    uint32_t externalAttributes = 0100644u << 16;
    std::array<int, 6> dosDate{2010, 6, 15, 12, 30, 44};
    bool deflate = false;
    std::optional<int32_t> extendedMtime; // Adds an Info-ZIP 0x5455 field.
    bool corrupt = false;                 // Flip a byte of the stored data afterwards.
    uint64_t zeroBytes = 0;               // Instead of `data`: this many zero bytes, streamed.
};

// Unix external attributes for a mode such as 0100755 (file) or 040755 (folder).
constexpr uint32_t unixAttributes(uint32_t mode)
{
    return mode << 16;
}
ZipEntry fileEntry(std::string name, std::string data, uint32_t mode = 0100644);
ZipEntry folderEntry(std::string name, uint32_t mode = 040755);
ZipEntry linkEntry(std::string name, std::string target);

// Writes `entries` in order to `archive` with python3's zipfile; throws if
// Python fails.
void buildZip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries);

// Runs Info-ZIP `zip` in `workingDirectory` with `args`; throws on failure.
void runZip(const std::filesystem::path& workingDirectory, const std::vector<std::string>& args);

// Deterministic bytes that do not compress, for entries spanning chunks.
std::string noiseBytes(size_t size, uint32_t seed);

} // namespace ditto_test
