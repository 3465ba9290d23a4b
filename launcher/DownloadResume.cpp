/*
 * Ties one download's file on disk to its DownloadRecord and decides, attempt by attempt, whether
 * the next request asks for the rest. The calls go in this order: takeOverEarlierRun once, then
 * next() and answered() for each attempt, startOver() after a refused range, and complete() or
 * discard() at the end. body_ holds the record while the current body can be gone on from. next()
 * reads the file's size afresh each time, so the next range starts from whatever the socket has
 * written so far.
 */
#include "DownloadResume.h"

#include <filesystem>
#include <strings.h>
#include <unistd.h>
#include <utility>

namespace tarnholt {

namespace {

std::string_view Trimmed(std::string_view s)
{
    size_t const first = s.find_first_not_of(" \t");
    if (first == s.npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The header is a comma list. Each unit is trimmed and compared without case, so "none, Bytes"
// counts and "bytesx" does not.
bool OffersByteRanges(std::string_view acceptRanges)
{
    while (true) {
        size_t const comma = acceptRanges.find(',');
        std::string_view const unit = Trimmed(acceptRanges.substr(0, comma));
        // The size is checked first, so strncasecmp never reads past the view.
        if (unit.size() == 5 && ::strncasecmp(unit.data(), "bytes", 5) == 0)
            return true;
        if (comma == acceptRanges.npos)
            return false;
        acceptRanges.remove_prefix(comma + 1);
    }
}

std::optional<uint64_t> Length(std::string_view value)
{
    value = Trimmed(value);
    // At most 18 digits, so stoull can neither overflow nor throw. A sign or an inner blank
    // refuses the length.
    if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != value.npos)
        return std::nullopt;
    return std::stoull(std::string(value));
}

uint64_t FileSize(std::string const& path)
{
    std::error_code ec;
    uintmax_t const size = std::filesystem::file_size(path, ec);
    // A missing or unreadable file reads as size 0, which every caller here treats as no part
    // kept.
    return ec ? 0 : size;
}

}

std::string ResumeValidator(fw::InternetHeaders const& headers)
{
    if (!OffersByteRanges(headers.Value("Accept-Ranges").view()))
        return {};
    std::string_view const etag = Trimmed(headers.Value("ETag").view());
    // A weak ETag is skipped. The Last-Modified used instead may be empty, which marks the body as
    // one that cannot be gone on from.
    if (!etag.empty() && !etag.starts_with("W/"))
        return std::string(etag);
    return std::string(Trimmed(headers.Value("Last-Modified").view()));
}

DownloadResume::DownloadResume(std::string file, std::string record, std::string url, int32_t version)
    : file_(std::move(file)), record_(std::move(record)), url_(std::move(url)), version_(version)
{
}

void DownloadResume::takeOverEarlierRun()
{
    std::optional<DownloadRecord> earlier = DownloadRecord::Read(record_);
    uint64_t const kept = FileSize(file_);
    // A file that is empty, already whole or longer than the total is no part. Any mismatch,
    // including another version, goes through discard.
    if (earlier && earlier->url == url_ && earlier->version == version_ && kept > 0 && kept < earlier->total) {
        body_ = std::move(earlier);
        return;
    }
    discard();
}

std::optional<fw::HTTPSocket::Resume> DownloadResume::next() const
{
    if (!body_ || rangesRefused_)
        return std::nullopt;
    uint64_t const kept = FileSize(file_);
    // With a total of 1000 and 400 bytes kept, the request asks for bytes 400 to 1000 with the
    // recorded validator. With 0 or 1000 or more kept, the request starts fresh.
    if (kept == 0 || kept >= body_->total)
        return std::nullopt;
    return fw::HTTPSocket::Resume{kept, body_->total, body_->validator};
}

void DownloadResume::answered(int32_t status, fw::InternetHeaders const* headers)
{
    if (status != 200) {
        // Every status other than 200 keeps body_. Only a 206 sets wentOn_, and once set it stays
        // set for the rest of the run.
        wentOn_ = wentOn_ || status == 206;
        return;
    }
    // The old record goes first, so a 200 that lacks a validator or a length leaves nothing to go
    // on from.
    body_.reset();
    if (headers) {
        std::string validator = ResumeValidator(*headers);
        std::optional<uint64_t> const total = Length(headers->Value("Content-Length").view());
        if (!validator.empty() && total && *total > 0)
            body_ = DownloadRecord{url_, std::move(validator), *total, version_};
    }
    // A record that cannot be written only costs a later run the part.
    if (!body_ || !body_->write(record_))
        DownloadRecord::Remove(record_);
}

void DownloadResume::startOver()
{
    // rangesRefused_ is never cleared, so next() asks for no range for the rest of this run, even
    // after a later 200 is recorded.
    rangesRefused_ = true;
    discard();
}

void DownloadResume::complete()
{
    body_.reset();
    DownloadRecord::Remove(record_);
}

// complete() removes only the record, while this also unlinks the file.
void DownloadResume::discard()
{
    body_.reset();
    DownloadRecord::Remove(record_);
    ::unlink(file_.c_str());
}

}
