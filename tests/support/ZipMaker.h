#pragma once

// Test archives made with Python's zipfile: deflated entries with Unix modes
// and DOS dates, folders for names ending in '/'.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// One entry of a test archive.
struct ZipEntry {
    std::string name;
    std::string data;
    unsigned mode = 0644; // folders and links get their own defaults
    bool link = false;    // a symbolic link whose target is `data`
    bool corruptCrc = false;
    std::array<int, 6> date{2015, 3, 14, 10, 20, 30}; // the DOS date: year ... second, local time
};

// Writes the archive, making its folder; throws std::runtime_error when
// that fails.
void MakeZip(std::filesystem::path const& out, std::vector<ZipEntry> const& entries);

}
