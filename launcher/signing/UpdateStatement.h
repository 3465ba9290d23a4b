#pragma once

// The signed statement a studio publishes beside each game archive, at the
// archive's URL followed by ".sig": UTF-8 text with LF line ends, at most
// 4 KiB, these lines in this order:
//
//   version 1286
//   size 1073741824
//   sha256 <64 lowercase hex digits of the archive's SHA-256>
//   expires 2027-01-12T00:00:00Z        (optional, UTC)
//   signature <base64 of the Ed25519 signature of every byte before this line>
//
// The launcher installs an archive only when its statement carries a
// signature by the key built into it, names the version the version text
// gave, has not expired, and the archive has that size and hash. Nothing of a
// statement is believed before its signature is checked.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarnholt {

struct UpdateStatement {
    int32_t version = 0;
    uint64_t size = 0;
    std::string sha256;             // 64 lowercase hex digits
    std::optional<int64_t> expires; // seconds since 1970, UTC
};

inline constexpr size_t kStatementLimit = 4096;

// What the player is told when the update does not go ahead.
inline constexpr char kUpdateNotSigned[] = "The update is not signed.";
inline constexpr char kSignatureNotValid[] = "The update's signature is not valid.";
inline constexpr char kSignatureExpired[] = "The update's signature has expired.";
inline constexpr char kDownloadDoesNotMatch[] = "The downloaded update does not match its signature.";
std::string SignatureForVersion(int32_t version);

// Reads a statement and checks it: its signature against `publicKeyPem` (an
// Ed25519 public key as PEM), then its form, then that it names `version` and
// has not expired at `now` (seconds since 1970). The statement, or the
// message that ends the update. An empty text is no statement.
std::variant<UpdateStatement, std::string> CheckStatement(std::string_view text, std::string_view publicKeyPem,
                                                          int32_t version, int64_t now);

}
