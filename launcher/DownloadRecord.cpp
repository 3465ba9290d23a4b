/*
 * Reads and writes a record as four fixed lines of text, checking every value so that a damaged or
 * foreign file is refused whole rather than half taken. Parse walks the text one line at a time in
 * the fixed order and fails at the first line out of place. text() writes the same form back, so
 * Parse(r.text()) gives r again for any r that Parse returned. Read loads at most one byte past
 * the longest record, write goes through a side file and a rename, and Remove clears both names.
 */
#include "DownloadRecord.h"

#include "WriteAll.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace tarnholt {

namespace {

// Far past any record: a URL and a validator are short.
constexpr size_t kLongestRecord = 4096;

// Only visible ASCII (0x21 to 0x7E) passes, plus the blank when blanks is true, so a Last-Modified
// date with spaces passes as a validator while a URL may hold no blank. Bytes of 0x80 and above
// fail whether char is signed or not, and an empty value fails.
bool Printable(std::string_view s, bool blanks)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [blanks](char c) {
        return (c > 0x20 || (blanks && c == 0x20)) && c < 0x7F;
    });
}

// A decimal number without sign or leading zeros, within `largest`.
std::optional<uint64_t> Decimal(std::string_view s, uint64_t largest)
{
    // At most 19 digits always fits in uint64_t, so the loop below cannot wrap. A leading zero is
    // refused except in "0" itself, so each number has one spelling.
    if (s.empty() || s.size() > 19 || (s.size() > 1 && s.front() == '0') ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint64_t n = 0;
    for (char c : s)
        n = n * 10 + static_cast<unsigned>(c - '0');
    return n <= largest ? std::optional<uint64_t>(n) : std::nullopt;
}

}

std::optional<DownloadRecord> DownloadRecord::Parse(std::string_view text)
{
    if (text.size() > kLongestRecord)
        return std::nullopt;
    // The value of the next line, which must be named `key`.
    auto value = [&text](std::string_view key) -> std::optional<std::string_view> {
        // Each call consumes one line, so the calls must come in the file's order. A last line
        // without its newline fails.
        size_t const end = text.find('\n');
        if (end == text.npos)
            return std::nullopt;
        std::string_view const line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // The line must be the key, a blank and at least one more character: "url", "url " and
        // "urlx a" all fail.
        if (line.size() <= key.size() + 1 || line.substr(0, key.size()) != key || line[key.size()] != ' ')
            return std::nullopt;
        return line.substr(key.size() + 1);
    };
    DownloadRecord record;
    auto const url = value("url");
    if (!url || !Printable(*url, false))
        return std::nullopt;
    record.url = *url;
    auto const validator = value("validator");
    if (!validator || !Printable(*validator, true))
        return std::nullopt;
    record.validator = *validator;
    auto const total = value("total");
    // A total above INT64_MAX is refused. A total of zero is refused too, since there is no part
    // of an empty body to go on from.
    auto const bytes = total ? Decimal(*total, INT64_MAX) : std::nullopt;
    if (!bytes || *bytes == 0)
        return std::nullopt;
    record.total = *bytes;
    // The version as the settings keep it: 16 bits, signed.
    auto const version = value("version");
    if (!version)
        return std::nullopt;
    bool const negative = version->starts_with('-');
    // "-32768" passes with magnitude 32768, "32768" fails the 32767 limit, and a lone "-" leaves
    // an empty string that Decimal refuses.
    auto const magnitude = Decimal(version->substr(negative ? 1 : 0), negative ? 32768 : 32767);
    // "-0" is refused so that zero has one spelling. Anything left after the fourth line, even an
    // empty line, refuses the whole record.
    if (!magnitude || (negative && *magnitude == 0) || !text.empty())
        return std::nullopt;
    // The magnitude is negated as int32_t, so -32768 stays in range.
    record.version = negative ? -static_cast<int32_t>(*magnitude) : static_cast<int32_t>(*magnitude);
    return record;
}

std::string DownloadRecord::text() const
{
    return "url " + url + "\nvalidator " + validator + "\ntotal " + std::to_string(total) + "\nversion " +
           std::to_string(version) + "\n";
}

std::optional<DownloadRecord> DownloadRecord::Read(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The buffer is one byte over the limit, so a file of 4097 bytes or more reads as 4097 and
    // Parse refuses it, without asking the file's size.
    std::string text(kLongestRecord + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return Parse(text);
}

bool DownloadRecord::write(std::string const& path) const
{
    std::string const part = path + ".new";
    // With O_NOFOLLOW, a symbolic link at the side name makes the open fail instead of being
    // written through. O_TRUNC discards a side file that an earlier failed write left behind.
    int const fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    std::string const bytes = text();
    bool ok = fw::WriteAll(fd, bytes.data(), bytes.size()) == 0;
    // The file is closed even after a failed write. A failed close also counts as a failure, since
    // a write error may only show up at close.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(part.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(part.c_str());
    // The side file has already been unlinked on every failure after it was opened, including a
    // failed rename.
    return false;
}

void DownloadRecord::Remove(std::string const& path)
{
    ::unlink(path.c_str());
    ::unlink((path + ".new").c_str());
}

}
