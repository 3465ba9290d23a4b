#include "StoredEntry.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace zarvel {

StoredEntry::StoredEntry(unzFile archive, ArchiveFile& file, uint64_t offset, unz_file_info64 const& info)
    : archive_(archive)
    , file_(file)
    , offset_(offset)
    , size_(info.uncompressed_size)
    , expectedCrc_(info.crc)
{
}

std::unique_ptr<StoredEntry> StoredEntry::For(unzFile archive)
{
    ArchiveFile* file = BufferedFileOf(archive);
    if (!file)
        return nullptr;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return nullptr;
    // A stored entry whose sizes disagree is damaged; minizip's own reading
    // decides what such an entry gives.
    if (info.compression_method != 0 || (info.flag & 1) != 0 || info.compressed_size != info.uncompressed_size)
        return nullptr;
    // Where the open found the data, after the local header.
    ZPOS64_T const offset = unzGetCurrentFileZStreamPos64(archive);
    if (offset == 0)
        return nullptr;
    return std::unique_ptr<StoredEntry>(new StoredEntry(archive, *file, offset, info));
}

int StoredEntry::Read(unsigned char* buffer, unsigned size)
{
    if (error_ != 0)
        return error_;
    size_t const want = static_cast<size_t>(std::min<uint64_t>({size, size_ - delivered_, INT_MAX}));
    if (want == 0)
        return 0;
    size_t const got = ReadArchiveAt(file_, offset_ + delivered_, buffer, want);
    crc_ = crc32_z(crc_, buffer, got);
    delivered_ += got;
    // An archive cut short or a failed read, as minizip reports either.
    if (got < want) {
        error_ = UNZ_ERRNO;
        if (got == 0)
            return error_;
    }
    return static_cast<int>(got);
}

int StoredEntry::Close()
{
    int const status = unzCloseCurrentFile(archive_);
    if (status == UNZ_OK && delivered_ == size_ && crc_ != expectedCrc_)
        return UNZ_CRCERROR;
    return status;
}

}
