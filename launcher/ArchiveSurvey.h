#pragma once

// A read of the archive's central directory before anything is installed:
// every entry's name, its full 64-bit uncompressed size and its CRC, in the
// archive's order. The archive plug-in's fields hold 32 bits, which cannot
// tell whether an entry over 4 GiB came out whole.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnholt {

struct ArchiveEntry {
    std::string name;
    uint64_t size = 0;
    uint32_t crc = 0;
    bool folder() const { return !name.empty() && name.back() == '/'; }
};

// The entries, or nothing when the file is not a readable zip archive or
// holds no entry.
std::optional<std::vector<ArchiveEntry>> SurveyArchive(std::string const& path);

// The bytes the archive's files take once unpacked.
uint64_t UnpackedSize(std::vector<ArchiveEntry> const& entries);

}
