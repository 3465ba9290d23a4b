#include "ArchiveSurvey.h"

#include "BufferedArchiveFile.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace tarnholt {

namespace {

constexpr size_t kUsualNameLength = 256;

}

std::optional<ArchiveEntries> SurveyArchive(std::string const& path)
{
    // Positioned reads from one window: minizip's own file functions would
    // seek before every entry's header.
    std::unique_ptr<void, int (*)(unzFile)> archive(zarvel::OpenBufferedArchive(path.c_str()), unzClose);
    if (!archive)
        return std::nullopt;
    ArchiveEntries entries;
    // The count comes from the archive: trusted only as far as a sane guess.
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive.get(), &global) == UNZ_OK)
        entries.entries_.reserve(static_cast<size_t>(std::min<ZPOS64_T>(global.number_entry, 1u << 20)));
    int status = unzGoToFirstFile(archive.get());
    while (status == UNZ_OK) {
        // minizip reads the directory record anew on every call, byte by
        // byte: a name of usual length comes with the first one.
        size_t const start = entries.names_.size();
        unz_file_info64 info{};
        size_t const roomLeft = std::numeric_limits<uint32_t>::max() - start;
        for (size_t room = std::min(kUsualNameLength, roomLeft);; room = info.size_filename) {
            if (room > roomLeft)
                return std::nullopt;
            entries.names_.resize(start + room);
            if (unzGetCurrentFileInfo64(archive.get(), &info, entries.names_.data() + start, room, nullptr, 0,
                                        nullptr, 0)
                != UNZ_OK)
                return std::nullopt;
            if (info.size_filename <= room)
                break;
        }
        entries.names_.resize(start + info.size_filename);
        entries.entries_.push_back({info.uncompressed_size, static_cast<uint32_t>(entries.names_.size())});
        status = unzGoToNextFile(archive.get());
    }
    if (status != UNZ_END_OF_LIST_OF_FILE || entries.entries_.empty())
        return std::nullopt;
    return entries;
}

uint64_t ArchiveEntries::unpackedSize() const
{
    uint64_t total = 0;
    for (size_t i = 0; i < count(); ++i)
        if (!folder(i))
            total += size(i);
    return total;
}

}
