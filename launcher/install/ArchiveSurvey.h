#pragma once

// A read of the archive's central directory before anything is installed:
// every entry's name and its full 64-bit uncompressed size, in the archive's
// order. The archive plug-in's fields hold 32 bits, which cannot tell
// whether an entry over 4 GiB came out whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnholt {

// Kept for the whole install, one entry per file: all names in one string
// and a few bytes per entry, so that 20,000 entries cost little more than
// their names.
class ArchiveEntries {
public:
    size_t count() const { return entries_.size(); }
    std::string_view name(size_t index) const
    {
        uint32_t const start = index == 0 ? 0 : entries_[index - 1].nameEnd;
        return std::string_view(names_).substr(start, entries_[index].nameEnd - start);
    }
    uint64_t size(size_t index) const { return entries_[index].size; }
    bool folder(size_t index) const { return name(index).ends_with('/'); }

    // The bytes the archive's files take once unpacked.
    uint64_t unpackedSize() const;

private:
    friend std::optional<ArchiveEntries> SurveyArchive(std::string const& path);

    struct Entry {
        uint64_t size;
        uint32_t nameEnd;
    };
    std::string names_;
    std::vector<Entry> entries_;
};

// The entries, or nothing when the file is not a readable zip archive, holds
// no entry or more names than 4 GiB.
std::optional<ArchiveEntries> SurveyArchive(std::string const& path);

}
