/*
 * Reads a zip's central directory through the 64-bit minizip calls, one entry at a time, keeping
 * each entry's name, uncompressed size and CRC. UnpackedSize sums those sizes for the file
 * entries.
 */
#include "ArchiveSurvey.h"

#include <minizip/unzip.h>

#include <memory>

namespace tarnholt {

std::optional<std::vector<ArchiveEntry>> SurveyArchive(std::string const& path)
{
    // The archive is closed on every return path.
    std::unique_ptr<void, int (*)(unzFile)> archive(unzOpen64(path.c_str()), unzClose);
    if (!archive)
        return std::nullopt;
    std::vector<ArchiveEntry> entries;
    int status = unzGoToFirstFile(archive.get());
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        // The first call only learns the name's length; the second fills the resized string.
        if (unzGetCurrentFileInfo64(archive.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return std::nullopt;
        ArchiveEntry entry;
        entry.name.resize(info.size_filename);
        if (info.size_filename > 0
            && unzGetCurrentFileInfo64(archive.get(), &info, entry.name.data(), info.size_filename, nullptr, 0,
                                       nullptr, 0)
                   != UNZ_OK)
            return std::nullopt;
        entry.size = info.uncompressed_size;
        entry.crc = static_cast<uint32_t>(info.crc);
        entries.push_back(std::move(entry));
        status = unzGoToNextFile(archive.get());
    }
    // Only reaching the end of the list counts as a complete read; any other error, or an empty
    // archive, gives nothing.
    if (status != UNZ_END_OF_LIST_OF_FILE || entries.empty())
        return std::nullopt;
    return entries;
}

uint64_t UnpackedSize(std::vector<ArchiveEntry> const& entries)
{
    uint64_t total = 0;
    for (ArchiveEntry const& e : entries)
        if (!e.folder())
            total += e.size;
    return total;
}

}
