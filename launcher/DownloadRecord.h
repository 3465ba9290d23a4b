#pragma once

// The record of a download that a later run may go on from, kept beside
// the downloaded archive in the game folder: the URL the body came from,
// the validator the server named it with (ETag or Last-Modified), its whole
// length and the version it is for. It is written before the first byte of
// the body and removed once the body is whole, so a record names a part of
// a body, never a whole one.
//
// On disk: four lines of text in this order, "url ", "validator ",
// "total " and "version " each followed by its value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnholt {

struct DownloadRecord {
    std::string url;
    std::string validator;
    uint64_t total = 0;
    int32_t version = 0;

    // The record a text holds, or nothing when it is not exactly a record
    // (a line missing, out of order, twice or unknown, a value that is not
    // one, anything after the last line, more than a record's size).
    static std::optional<DownloadRecord> Parse(std::string_view text);
    std::string text() const;

    // The record at `path`, or nothing when there is none or it is damaged.
    static std::optional<DownloadRecord> Read(std::string const& path);
    // Written beside and renamed into place, so a record is whole or
    // absent; false when it could not be written.
    bool write(std::string const& path) const;
    static void Remove(std::string const& path);

    bool operator==(DownloadRecord const&) const = default;
};

}
