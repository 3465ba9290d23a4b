/*
 * Reads an entry that uses the traditional zip encryption. Open opens minizip's current entry raw,
 * decrypts its encryption header and uses the header's last byte to reject a wrong password before
 * any data goes out. Read then either passes the decrypted raw bytes on or feeds them through a
 * raw zlib inflate. Unless the entry was opened raw, output is capped at the declared uncompressed
 * size and a running CRC is kept, which Close checks. An error that follows some delivered bytes
 * is held in error_ and returned by the next Read.
 */
#include "EncryptedEntry.h"

#include <algorithm>

namespace zarvel {

namespace {

// Size of input_, which Inflate refills through ReadRaw. It is allocated only for deflated entries
// that are not opened raw.
constexpr size_t kInputChunk = 16384;

}

// The header is already consumed by this point. Open checks compressed_size against
// kPkwareHeaderSize before constructing, so this subtraction cannot wrap.
EncryptedEntry::EncryptedEntry(unzFile archive, unz_file_info const& info, bool raw)
    : archive_(archive)
    , raw_(raw)
    , expectedCrc_(info.crc)
    , uncompressedSize_(info.uncompressed_size)
    , rawLeft_(info.compressed_size - kPkwareHeaderSize)
{
}

EncryptedEntry::~EncryptedEntry()
{
    if (inflating_)
        inflateEnd(&stream_);
}

int EncryptedEntry::Open(unzFile archive, unz_file_info const& info, int* method, int* level, bool raw,
                         char const* password, std::unique_ptr<EncryptedEntry>& opened)
{
    // The final 1 asks minizip for raw data, so it neither decrypts nor inflates. The decrypting
    // and inflating happen here instead.
    int const status = unzOpenCurrentFile2(archive, method, level, 1);
    if (status != UNZ_OK)
        return status;
    // Every failure after a successful open closes the entry, so nothing is left open.
    auto fail = [archive](int failure) {
        unzCloseCurrentFile(archive);
        return failure;
    };

    int const entryMethod = static_cast<int>(info.compression_method);
    if (entryMethod != 0 && entryMethod != Z_DEFLATED)
        return fail(UNZ_BADZIPFILE);
    if (info.compressed_size < kPkwareHeaderSize)
        return fail(UNZ_BADZIPFILE);

    unsigned char header[kPkwareHeaderSize];
    int const n = unzReadCurrentFile(archive, header, kPkwareHeaderSize);
    if (n < 0)
        return fail(n);
    if (n < kPkwareHeaderSize)
        return fail(UNZ_BADZIPFILE);

    std::unique_ptr<EncryptedEntry> entry(new EncryptedEntry(archive, info, raw));
    // The cipher is stateful, so it must run over the header before the data for the data bytes to
    // decrypt correctly.
    PkwareCipherInit(&entry->cipher_, password);
    PkwareCipherDecrypt(&entry->cipher_, header, kPkwareHeaderSize);
    // The header's last byte repeats the high byte of the CRC-32, or of the
    // entry's DOS time when sizes and CRC follow the data (flag bit 3). A
    // wrong password shows here, before any garbage is delivered.
    unsigned const check = (info.flag & 8) != 0 ? (info.dosDate >> 8) & 0xFF : (info.crc >> 24) & 0xFF;
    if (header[kPkwareHeaderSize - 1] != check)
        return fail(UNZ_CRCERROR);

    if (!raw && entryMethod == Z_DEFLATED) {
        // A negative window size tells zlib the stream is raw deflate with no zlib header. Stored
        // entries and raw opens skip this step and read through ReadRaw.
        if (inflateInit2(&entry->stream_, -MAX_WBITS) != Z_OK)
            return fail(UNZ_INTERNALERROR);
        entry->inflating_ = true;
        entry->input_.resize(kInputChunk);
    }
    opened = std::move(entry);
    return UNZ_OK;
}

int EncryptedEntry::ReadRaw(unsigned char* buffer, unsigned size)
{
    // The read is limited to what remains of the entry, so it never passes the entry's compressed
    // bytes. For example, with rawLeft_ 10 and size 16384, want is 10.
    unsigned const want = static_cast<unsigned>(std::min<uLong>(size, rawLeft_));
    unsigned got = 0;
    while (got < want) {
        int const n = unzReadCurrentFile(archive_, buffer + got, want - got);
        // An error after some bytes have arrived returns those bytes; Read reports the stored
        // error on its next call.
        if (n < 0) {
            if (got == 0)
                return n;
            error_ = n;
            break;
        }
        if (n == 0)
            break;
        PkwareCipherDecrypt(&cipher_, buffer + got, static_cast<size_t>(n));
        got += static_cast<unsigned>(n);
        rawLeft_ -= static_cast<uLong>(n);
    }
    return static_cast<int>(got);
}

int EncryptedEntry::Inflate(unsigned char* buffer, unsigned size)
{
    if (streamEnded_)
        return 0;
    stream_.next_out = buffer;
    stream_.avail_out = size;
    int failure = Z_OK;
    while (stream_.avail_out > 0) {
        if (stream_.avail_in == 0) {
            int const n = ReadRaw(input_.data(), static_cast<unsigned>(input_.size()));
            if (n < 0) {
                failure = n;
                break;
            }
            stream_.next_in = input_.data();
            stream_.avail_in = static_cast<uInt>(n);
        }
        // This is taken before inflate, which consumes input. A Z_BUF_ERROR with no input left
        // means ReadRaw found the end of the data.
        bool const inputExhausted = stream_.avail_in == 0;
        int const r = inflate(&stream_, Z_SYNC_FLUSH);
        if (r == Z_STREAM_END) {
            streamEnded_ = true;
            break;
        }
        if (r == Z_BUF_ERROR && inputExhausted) {
            // The compressed data ends before the deflate stream does.
            failure = Z_DATA_ERROR;
            break;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) {
            // A zip entry offers no preset dictionary, so a request for one counts as corrupt
            // data.
            failure = r == Z_NEED_DICT ? Z_DATA_ERROR : r;
            break;
        }
    }
    int const produced = static_cast<int>(size - stream_.avail_out);
    if (failure != Z_OK) {
        if (produced == 0)
            return failure;
        error_ = failure;
    }
    return produced;
}

int EncryptedEntry::Read(unsigned char* buffer, unsigned size)
{
    if (error_ != 0)
        return error_;
    // Decrypted data ends at the size the directory declares, however far the
    // stream would go on: a forged entry must not pass more than it claims,
    // and the close can then test the CRC of exactly those bytes.
    uLong want = size;
    if (!raw_)
        want = std::min<uLong>(want, delivered_ < uncompressedSize_ ? uncompressedSize_ - delivered_ : 0);
    int n = 0;
    if (want > 0)
        n = inflating_ ? Inflate(buffer, static_cast<unsigned>(want)) : ReadRaw(buffer, static_cast<unsigned>(want));
    if (n < 0) {
        error_ = n;
        return n;
    }
    if (n > 0) {
        // Raw output is still compressed, so it is left out of the CRC.
        if (!raw_)
            crc_ = crc32(crc_, buffer, static_cast<uInt>(n));
        delivered_ += static_cast<uLong>(n);
    }
    return n;
}

int EncryptedEntry::Eof() const
{
    if (raw_)
        return rawLeft_ == 0 ? 1 : 0;
    return delivered_ >= uncompressedSize_ ? 1 : 0;
}

int EncryptedEntry::Close()
{
    int status = unzCloseCurrentFile(archive_);
    // The CRC is compared only when exactly the declared size was delivered. After a partial read,
    // minizip's status is returned unchanged.
    if (!raw_ && delivered_ == uncompressedSize_ && crc_ != expectedCrc_)
        status = UNZ_CRCERROR;
    return status;
}

}
