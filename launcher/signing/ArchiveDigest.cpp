#include "ArchiveDigest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace tarnholt {

void ArchiveDigest::ContextFree::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

ArchiveDigest::ArchiveDigest() : context_(EVP_MD_CTX_new())
{
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("Cannot compute SHA-256");
}

ArchiveDigest::~ArchiveDigest() = default;

void ArchiveDigest::add(char const* bytes, size_t length)
{
    EVP_DigestUpdate(context_.get(), bytes, length);
    size_ += length;
}

bool ArchiveDigest::addFilePrefix(std::string const& path, uint64_t length)
{
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A copy of the context, so that a short file feeds nothing.
    std::unique_ptr<evp_md_ctx_st, ContextFree> copy(EVP_MD_CTX_new());
    bool whole = copy && EVP_MD_CTX_copy_ex(copy.get(), context_.get()) == 1;
    std::vector<char> buffer(128 * 1024);
    uint64_t left = length;
    while (whole && left > 0) {
        ssize_t const n = ::read(fd, buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, buffer.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = false;
            break;
        }
        EVP_DigestUpdate(copy.get(), buffer.data(), static_cast<size_t>(n));
        left -= static_cast<uint64_t>(n);
    }
    ::close(fd);
    if (!whole)
        return false;
    context_ = std::move(copy);
    size_ += length;
    return true;
}

std::string ArchiveDigest::hex()
{
    if (!hex_.empty())
        return hex_;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &length);
    static char const digits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        hex_ += digits[digest[i] >> 4];
        hex_ += digits[digest[i] & 0xF];
    }
    return hex_;
}

}
