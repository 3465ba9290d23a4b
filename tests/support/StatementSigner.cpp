/*
 * Wraps an OpenSSL key to produce signed update statements. StatementLines builds the version,
 * size and SHA-256 lines for some archive bytes, and sign appends an Ed25519 signature line over
 * exactly those lines. The key is read from the repository's PEM file or generated fresh. Copies
 * of a signer share one key through a shared_ptr whose deleter calls EVP_PKEY_free.
 */
#include "support/StatementSigner.h"

#include "support/ScratchFolder.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>
#include <vector>

namespace testsupport {

void StatementSigner::KeyFree::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

std::filesystem::path TestPrivateKey() { return TARNHOLT_TEST_UPDATE_KEY_DIR "/update-key.pem"; }
std::filesystem::path TestPublicKey() { return TARNHOLT_TEST_UPDATE_KEY_DIR "/update-key.pub.pem"; }

StatementSigner StatementSigner::TestKey()
{
    std::string const pem = ReadFile(TestPrivateKey());
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key)
        throw std::runtime_error("cannot read the test key " + TestPrivateKey().string());
    return StatementSigner(key);
}

StatementSigner StatementSigner::NewKey()
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key)
        throw std::runtime_error("cannot make an Ed25519 key");
    return StatementSigner(key);
}

std::string StatementSigner::sign(std::string const& lines) const
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // An Ed25519 signature is 64 bytes, and EVP_DigestSign sets size to the number of bytes it
    // writes.
    unsigned char signature[64];
    size_t size = sizeof signature;
    // Ed25519 signs the whole message in one pass with no separate digest, which is why the digest
    // is null and the sign call is one-shot.
    bool const ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_.get()) == 1 &&
                    EVP_DigestSign(context, signature, &size, reinterpret_cast<unsigned char const*>(lines.data()),
                                   lines.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!ok)
        throw std::runtime_error("cannot sign");
    // Base64 needs 4 characters for every 3 bytes rounded up, plus one for the NUL that
    // EVP_EncodeBlock writes, so 64 bytes need 4*22+1 = 89.
    std::vector<unsigned char> base64(4 * ((size + 2) / 3) + 1);
    int const n = EVP_EncodeBlock(base64.data(), signature, static_cast<int>(size));
    return lines + "signature " + std::string(reinterpret_cast<char const*>(base64.data()), static_cast<size_t>(n)) +
           "\n";
}

std::string StatementSigner::publicKeyPem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_.get());
    char* data = nullptr;
    long const n = BIO_get_mem_data(bio, &data);
    // n is the PEM text's length inside the memory BIO, and the text is copied out before BIO_free
    // releases it.
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

std::string Sha256Hex(std::string const& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static char const digits[] = "0123456789abcdef";
    std::string hex;
    // Each byte becomes two lowercase digits, high nibble first, so 0xA3 gives "a3".
    for (unsigned int i = 0; i < size; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0xF];
    }
    return hex;
}

std::string StatementLines(int version, std::string const& archive, std::string const& expires)
{
    std::string lines = "version " + std::to_string(version) + "\nsize " + std::to_string(archive.size()) +
                        "\nsha256 " + Sha256Hex(archive) + "\n";
    if (!expires.empty())
        lines += "expires " + expires + "\n";
    return lines;
}

}
