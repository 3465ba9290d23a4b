#pragma once

// How the HTTP socket reads the head of an answer: what its status asks of
// the client, where a redirect points, when a server in trouble wants to be
// asked again, and whether the body's framing is one the socket can undo.
// Only an answer whose body is the thing asked for is ever handed on: an
// error page must never pass for a version text or an archive, nor a part
// of a body for any other part of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

enum class AnswerKind {
    Interim,    // 1xx: the real answer follows on the same connection
    Body,       // 200: the whole body, from its first byte
    Rest,       // 206 to a range request: the rest of the body asked for
    Redirect,   // 301, 302, 303, 307, 308: ask again where Location points
    TryLater,   // 408, 429, 5xx: the server's trouble, which may pass
    RangeUnfit, // to a range request, a 416 or a 206 that is not the rest
                // asked for: what was kept cannot be gone on from
    Refused,    // anything else: asking again gets the same
};

// What a range request asks for: the bytes of a body of `total` bytes from
// `from` (0 < from < total) to its end.
struct RangeAsked {
    uint64_t from = 0;
    uint64_t total = 0;
};

// A Content-Range of "bytes first-last/complete" (no other unit, no
// unknown complete length).
struct ContentRange {
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t complete = 0;
};
std::optional<ContentRange> ParseContentRange(std::string_view value);

// What an answer's status asks of the client. For a range request the
// answer's Content-Range and Content-Length decide whether a 206 is the
// rest asked for: it must start where asked, run to the end, name the same
// complete length, and say the same length as its own. Without a range
// asked for, a 206 is refused like any other status but 200.
AnswerKind ClassifyStatus(unsigned status, std::optional<RangeAsked> asked = std::nullopt,
                          std::string_view contentRange = {}, std::optional<uint64_t> contentLength = std::nullopt);

// A status as a person reads it ("404 Not Found"): the code in three digits
// and its text, with anything unprintable replaced and a long text cut, so
// that a server cannot fill a message box with whatever it likes.
std::string StatusText(unsigned status, std::string_view reason);

// The URL a redirect's Location names, resolved against the URL that was
// asked for (a path, a relative path, "//host/path" or a whole URL);
// nothing when it names another scheme than http or nothing at all. The
// result still has to pass HTTPSocket::ParseURL.
std::optional<std::string> RedirectTarget(std::string_view from, std::string_view location);

// A Retry-After given in seconds; nothing for a date or anything else.
// Numbers too large for 32 bits give the largest.
std::optional<uint32_t> RetryAfterSeconds(std::string_view value);

enum class TransferCoding { None, Chunked, Other };

// What the Transfer-Encoding fields of an answer (all of them, in order)
// ask for: none, chunked alone, or anything else (another coding, chunked
// twice, a coding on top of chunked, an empty list), which the socket
// cannot undo.
TransferCoding TransferCodings(std::vector<std::string_view> const& fields);

}
