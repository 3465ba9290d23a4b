#pragma once

// The SHA-256 of a downloaded archive, fed with its bytes as they arrive, so
// that the archive is never read a second time to be checked. A download
// that goes on from a part kept earlier feeds that part from the file first.
// Fed from one thread at a time; read once the feeding is over.

#include <cstddef>
#include <cstdint>
#include <string>

#include <openssl/sha.h>

namespace tarnholt {

class ArchiveDigest {
public:
    ArchiveDigest();

    void add(char const* bytes, size_t length);
    // Forgets everything fed: the file starts over.
    void restart();
    // Feeds the first `length` bytes of the file at `path`; false (and
    // nothing fed) when it cannot read that many.
    bool addFilePrefix(std::string const& path, uint64_t length);
    // How many bytes were fed.
    uint64_t size() const { return size_; }
    // The digest as 64 lowercase hex digits; feeding ends with it.
    std::string hex();

private:
    SHA256_CTX context_;
    uint64_t size_ = 0;
    std::string hex_;
};

}
