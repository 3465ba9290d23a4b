// Reading a traditionally encrypted entry. Debian's minizip is built without
// decryption, so such an entry is opened raw, decrypted here and inflated
// with zlib; reads, Position, EOF and the close (with its CRC test) then go
// through this object instead of minizip's own reading.
#pragma once

#include "EntryReader.h"
#include "PkwareCipher.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zarvel {

class EncryptedEntry final : public EntryReader {
public:
    // Opens the current entry, which `info` describes, and checks the
    // password against the entry's encryption header. minizip's status, or
    // UNZ_CRCERROR when the header does not check out; nothing stays open on
    // failure. `raw` delivers the decrypted but still compressed bytes.
    static int Open(unzFile archive, unz_file_info const& info, int* method, int* level, bool raw,
                    char const* password, std::unique_ptr<EncryptedEntry>& opened);

    ~EncryptedEntry() override;
    EncryptedEntry(EncryptedEntry const&) = delete;
    EncryptedEntry& operator=(EncryptedEntry const&) = delete;

    int Read(unsigned char* buffer, unsigned size) override;
    uint64_t Position() const override { return delivered_; }
    int Eof() const override;
    // Closes minizip's raw entry; an entry opened raw has no CRC test.
    int Close() override;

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

}
