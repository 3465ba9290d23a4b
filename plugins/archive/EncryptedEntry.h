// Reading a traditionally encrypted entry. Debian's minizip is built without
// decryption, so such an entry is opened raw, decrypted here and inflated
// with zlib; reads, Position, EOF and the close (with its CRC test) then go
// through this object instead of minizip's own reading.
#pragma once

#include "PkwareCipher.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zarvel {

class EncryptedEntry {
public:
    // Opens the current entry, which `info` describes, and checks the
    // password against the entry's encryption header. minizip's status, or
    // UNZ_CRCERROR when the header does not check out; nothing stays open on
    // failure. `raw` delivers the decrypted but still compressed bytes.
    static int Open(unzFile archive, unz_file_info const& info, int* method, int* level, bool raw,
                    char const* password, std::unique_ptr<EncryptedEntry>& opened);

    ~EncryptedEntry();
    EncryptedEntry(EncryptedEntry const&) = delete;
    EncryptedEntry& operator=(EncryptedEntry const&) = delete;

    // As unzReadCurrentFile: bytes delivered, 0 at the end, or a negative
    // status. Bytes delivered before an error come first; the error follows
    // at the next read.
    int Read(unsigned char* buffer, unsigned size);
    int32_t Position() const { return static_cast<int32_t>(delivered_); }
    int Eof() const;
    // Closes minizip's raw entry; UNZ_CRCERROR when all data was delivered
    // and its CRC-32 differs from the directory's.
    int Close();

private:
    EncryptedEntry(unzFile archive, unz_file_info const& info, bool raw);
    // Decrypted bytes of the raw stream, at most `size`; 0 at its end.
    int ReadRaw(unsigned char* buffer, unsigned size);
    int Inflate(unsigned char* buffer, unsigned size);

    unzFile archive_;
    PkwareCipher cipher_{};
    bool raw_;
    uLong expectedCrc_;
    uLong uncompressedSize_;
    uLong rawLeft_; // bytes of the raw stream not yet taken from minizip
    uLong delivered_ = 0;
    uLong crc_ = 0;
    int error_ = 0;
    bool streamEnded_ = false;
    bool inflating_ = false;
    z_stream stream_{};
    std::vector<unsigned char> input_;
};

// The encrypted entry open on each archive; one per minizip handle, since
// minizip keeps one open entry per archive.
EncryptedEntry* FindEncryptedEntry(unzFile archive);
void KeepEncryptedEntry(unzFile archive, std::unique_ptr<EncryptedEntry> entry);
std::unique_ptr<EncryptedEntry> TakeEncryptedEntry(unzFile archive);

}
