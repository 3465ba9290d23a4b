#include "UpdateStatement.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarnholt {

namespace {

constexpr size_t kSignatureSize = 64;
// 64 bytes in base64: 86 characters and two of padding.
constexpr size_t kSignatureBase64Size = 88;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

std::optional<std::vector<unsigned char>> DecodeSignature(std::string_view base64)
{
    if (base64.size() != kSignatureBase64Size || base64.substr(86) != "==" || base64[85] == '=')
        return std::nullopt;
    // Room for what the padding decodes to as well.
    std::vector<unsigned char> bytes(kSignatureBase64Size / 4 * 3);
    int const n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<unsigned char const*>(base64.data()),
                                  static_cast<int>(base64.size()));
    if (n != static_cast<int>(bytes.size()))
        return std::nullopt;
    bytes.resize(kSignatureSize);
    return bytes;
}

bool VerifiedHere(std::string_view message, std::vector<unsigned char> const& signature,
                  std::string_view publicKeyPem)
{
    // The verdict rests on the built-in key alone, never on an OpenSSL
    // configuration that the environment names (it may load providers).
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    std::unique_ptr<BIO, BioFree> pem(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
    if (!pem)
        return false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(pem.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return false;
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<unsigned char const*>(message.data()), message.size()) == 1;
}

// OpenSSL verifies Ed25519 only through its providers, and setting them up
// maps some 2 MiB more of libcrypto into the process, for the rest of the
// run. A child of our own verifies instead and ends with the verdict, so the
// launcher stays small during the download; when no child can be had, the
// launcher verifies itself. A child that dies is no verdict of trust.
bool SignedByKey(std::string_view message, std::vector<unsigned char> const& signature,
                 std::string_view publicKeyPem)
{
    pid_t const child = ::fork();
    if (child == 0)
        ::_exit(VerifiedHere(message, signature, publicKeyPem) ? 0 : 1);
    if (child < 0)
        return VerifiedHere(message, signature, publicKeyPem);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return VerifiedHere(message, signature, publicKeyPem);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool AllOf(std::string_view text, char const* allowed)
{
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

template <typename Number>
std::optional<Number> Decimal(std::string_view text)
{
    std::string_view const digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    if (!AllOf(digits, "0123456789"))
        return std::nullopt;
    Number value{};
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "2027-01-12T00:00:00Z", that form exactly, a moment that exists.
std::optional<int64_t> Moment(std::string_view text)
{
    constexpr std::string_view form = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != form.size())
        return std::nullopt;
    for (size_t i = 0; i < form.size(); ++i)
        if (form[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != form[i])
            return std::nullopt;
    auto const field = [&](size_t at, size_t length) { return *Decimal<int>(text.substr(at, length)); };
    std::tm fields{};
    fields.tm_year = field(0, 4) - 1900;
    fields.tm_mon = field(5, 2) - 1;
    fields.tm_mday = field(8, 2);
    fields.tm_hour = field(11, 2);
    fields.tm_min = field(14, 2);
    fields.tm_sec = field(17, 2);
    std::tm const asked = fields;
    time_t const moment = timegm(&fields);
    // timegm carries an hour 24 or a 31 June over into the next: a moment
    // that reads back otherwise does not exist.
    std::tm back{};
    if (!gmtime_r(&moment, &back) || back.tm_year != asked.tm_year || back.tm_mon != asked.tm_mon ||
        back.tm_mday != asked.tm_mday || back.tm_hour != asked.tm_hour || back.tm_min != asked.tm_min ||
        back.tm_sec != asked.tm_sec)
        return std::nullopt;
    return static_cast<int64_t>(moment);
}

// The lines before the signature: each "name value" with one blank, in
// order, each once, nothing else.
std::optional<UpdateStatement> ReadLines(std::string_view text)
{
    std::vector<std::pair<std::string_view, std::string_view>> lines;
    while (!text.empty()) {
        size_t const end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view const line = text.substr(0, end);
        text.remove_prefix(end + 1);
        size_t const blank = line.find(' ');
        if (blank == std::string_view::npos)
            return std::nullopt;
        lines.emplace_back(line.substr(0, blank), line.substr(blank + 1));
    }
    if (lines.size() != 3 && lines.size() != 4)
        return std::nullopt;
    char const* const names[] = {"version", "size", "sha256", "expires"};
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].first != names[i])
            return std::nullopt;

    UpdateStatement statement;
    auto const version = Decimal<int32_t>(lines[0].second);
    auto const size = lines[1].second.starts_with('-') ? std::nullopt : Decimal<uint64_t>(lines[1].second);
    std::string_view const sha256 = lines[2].second;
    if (!version || !size || sha256.size() != 64 || !AllOf(sha256, "0123456789abcdef"))
        return std::nullopt;
    statement.version = *version;
    statement.size = *size;
    statement.sha256 = std::string(sha256);
    if (lines.size() == 4) {
        statement.expires = Moment(lines[3].second);
        if (!statement.expires)
            return std::nullopt;
    }
    return statement;
}

}

std::string SignatureForVersion(int32_t version)
{
    return "The update's signature is for version " + std::to_string(version) + ".";
}

std::variant<UpdateStatement, std::string> CheckStatement(std::string_view text, std::string_view publicKeyPem,
                                                          int32_t version, int64_t now)
{
    if (text.empty())
        return std::string(kUpdateNotSigned);
    if (text.size() > kStatementLimit || text.back() != '\n')
        return std::string(kSignatureNotValid);
    // The signature is the last line; what it signs is everything before.
    std::string_view const lines = text.substr(0, text.size() - 1);
    size_t const previousEnd = lines.rfind('\n');
    size_t const lastLine = previousEnd == std::string_view::npos ? 0 : previousEnd + 1;
    std::string_view const signedPart = text.substr(0, lastLine);
    std::string_view signatureLine = lines.substr(lastLine);
    constexpr std::string_view tag = "signature ";
    if (!signatureLine.starts_with(tag))
        return std::string(kSignatureNotValid);
    signatureLine.remove_prefix(tag.size());
    auto const signature = DecodeSignature(signatureLine);
    if (!signature || !SignedByKey(signedPart, *signature, publicKeyPem))
        return std::string(kSignatureNotValid);

    auto statement = ReadLines(signedPart);
    if (!statement)
        return std::string(kSignatureNotValid);
    if (statement->version != version)
        return SignatureForVersion(statement->version);
    if (statement->expires && now >= *statement->expires)
        return std::string(kSignatureExpired);
    return *std::move(statement);
}

}
