#pragma once

// Signs update statements as scripts/sign-update does, but any text at all,
// well formed or not, so that tests can make every statement a server might
// serve. With the repository's test key (the launcher's default), or with a
// key of its own that the launcher does not know.

#include <filesystem>
#include <memory>
#include <string>

struct evp_pkey_st;

namespace testsupport {

class StatementSigner {
public:
    // The repository's test key pair.
    static StatementSigner TestKey();
    // A new key pair, made now.
    static StatementSigner NewKey();

    // `lines` followed by "signature " and the base64 of their Ed25519
    // signature, and a line end.
    std::string sign(std::string const& lines) const;
    std::string publicKeyPem() const;

private:
    struct KeyFree {
        void operator()(evp_pkey_st* key) const;
    };
    explicit StatementSigner(evp_pkey_st* key) : key_(key, KeyFree()) {}
    std::shared_ptr<evp_pkey_st> key_;
};

// The repository's test key pair.
std::filesystem::path TestPrivateKey();
std::filesystem::path TestPublicKey();

// The lines of a statement before its signature, for these archive bytes;
// an `expires` line when one is given.
std::string StatementLines(int version, std::string const& archive, std::string const& expires = "");
std::string Sha256Hex(std::string const& bytes);

}
