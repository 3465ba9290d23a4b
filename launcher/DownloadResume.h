#pragma once

// Whether the archive's download goes on from what an earlier attempt, or
// an earlier run, left in its file, and from where.
//
// A body can be gone on from only when the answer it came in offered
// ranges (Accept-Ranges: bytes), named the body (a strong ETag, else its
// Last-Modified) and gave its length: then a record of it is written beside
// the file (DownloadRecord) before the first byte arrives. Each restart asks
// for the rest of that body; the socket keeps the rest only when it is the
// rest of the same body, and starts the file over otherwise. A run goes on
// from an earlier run's part only when that run's record names the same
// URL and version; anything else is removed and the download starts over.

#include "DownloadRecord.h"
#include "HTTPSocket.h"

#include <optional>
#include <string>

namespace tarnholt {

class DownloadResume {
public:
    DownloadResume(std::string file, std::string record, std::string url, int32_t version);

    // Before the run's first attempt: takes over the part an earlier run
    // left when its record names this download and the file holds a part of
    // it; removes the file and the record otherwise.
    void takeOverEarlierRun();
    // The part the next attempt asks the rest of, if any.
    std::optional<fw::HTTPSocket::Resume> next() const;
    // The answer whose body the download keeps has come (HeadersReceived):
    // a 200 is a new body, recorded when it can be gone on from; a 206 goes
    // on with the one recorded.
    void answered(int32_t status, fw::InternetHeaders const* headers);
    // The server could not give the rest (RangeError): the part is removed,
    // the next attempt starts over, and this run asks for no more ranges.
    void startOver();
    // The body is whole: no later run may go on from it.
    void complete();
    // Nothing of the download is kept: the file and its record are removed.
    void discard();
    // Whether a part of the body came from an earlier attempt or run.
    bool wentOn() const { return wentOn_; }

private:
    std::string file_;
    std::string record_;
    std::string url_;
    int32_t version_;
    // The body being received, while it can be gone on from.
    std::optional<DownloadRecord> body_;
    bool rangesRefused_ = false;
    bool wentOn_ = false;
};

// How a 200 answer names its body for a later request of the rest: its
// ETag unless that is weak (which a range request may not carry), else its
// Last-Modified; empty when it names it neither way, or offers no ranges.
std::string ResumeValidator(fw::InternetHeaders const& headers);

}
