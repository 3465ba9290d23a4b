// An open entry whose data this bundle delivers itself rather than through
// minizip's unzReadCurrentFile. minizip keeps the entry open meanwhile, so
// that its close, and its opening of another entry, work as usual.
#pragma once

#include <cstdint>

namespace zarvel {

class EntryReader {
public:
    virtual ~EntryReader() = default;

    // As unzReadCurrentFile: bytes delivered, 0 at the end, or a negative
    // status. Bytes delivered before an error come first; the error follows
    // at the next read.
    virtual int Read(unsigned char* buffer, unsigned size) = 0;
    // As unztell64 and unzeof.
    virtual uint64_t Position() const = 0;
    virtual int Eof() const = 0;
    // Closes minizip's entry; UNZ_CRCERROR when all data was delivered and
    // its CRC-32 differs from the directory's.
    virtual int Close() = 0;
};

}
