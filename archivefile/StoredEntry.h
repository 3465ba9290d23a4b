// Reading a stored entry straight from the archive file.
//
// Debian's minizip copies a stored entry's data into a 16 KiB buffer of its
// own and from there one byte at a time into the caller's. This reads it
// from its offset in the archive into the caller's buffer at once and keeps
// the CRC-32 as it goes, for the close to test as minizip would.
#pragma once

#include "BufferedArchiveFile.h"
#include "EntryReader.h"

#include <minizip/unzip.h>

#include <memory>

namespace zarvel {

class StoredEntry final : public EntryReader {
public:
    // For the entry just opened on `archive` without a password and not raw:
    // a reader when the entry is stored, not encrypted, its two sizes agree
    // and OpenBufferedArchive opened the archive; null otherwise, and
    // minizip reads the entry as usual.
    static std::unique_ptr<StoredEntry> For(unzFile archive);

    int Read(unsigned char* buffer, unsigned size) override;
    uint64_t Position() const override { return delivered_; }
    int Eof() const override { return delivered_ == size_ ? 1 : 0; }
    int Close() override;

private:
    StoredEntry(unzFile archive, ArchiveFile& file, uint64_t offset, unz_file_info64 const& info);

    unzFile archive_;
    ArchiveFile& file_;
    uint64_t offset_; // of the entry's data in the archive file
    uint64_t size_;
    uLong expectedCrc_;
    uint64_t delivered_ = 0;
    uLong crc_ = 0;
    int error_ = 0;
};

}
