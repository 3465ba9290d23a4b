// OpenSSL's SHA-256 without its EVP layer: fetching a digest through EVP sets
// up the whole provider machinery, some 2 MiB more of libcrypto mapped into
// the launcher for the rest of the run, for the same assembly that this calls
// directly. Hence the functions that OpenSSL 3 marks deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "ArchiveDigest.h"

#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace tarnholt {

ArchiveDigest::ArchiveDigest()
{
    SHA256_Init(&context_);
}

void ArchiveDigest::restart()
{
    SHA256_Init(&context_);
    size_ = 0;
    hex_.clear();
}

void ArchiveDigest::add(char const* bytes, size_t length)
{
    SHA256_Update(&context_, bytes, length);
    size_ += length;
}

bool ArchiveDigest::addFilePrefix(std::string const& path, uint64_t length)
{
    base::UniqueFd const fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    // Fed into a copy, so that a short file feeds nothing.
    SHA256_CTX copy = context_;
    bool whole = true;
    std::vector<char> buffer(128 * 1024);
    uint64_t left = length;
    while (left > 0) {
        ssize_t const n = ::read(fd.get(), buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, buffer.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = false;
            break;
        }
        SHA256_Update(&copy, buffer.data(), static_cast<size_t>(n));
        left -= static_cast<uint64_t>(n);
    }
    if (!whole)
        return false;
    context_ = copy;
    size_ += length;
    return true;
}

std::string ArchiveDigest::hex()
{
    if (!hex_.empty())
        return hex_;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_Final(digest, &context_);
    static char const digits[] = "0123456789abcdef";
    for (unsigned char byte : digest) {
        hex_ += digits[byte >> 4];
        hex_ += digits[byte & 0xF];
    }
    return hex_;
}

}
