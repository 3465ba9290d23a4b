#pragma once

// How the HTTP socket reads the head of an answer: what its status asks of
// the client, where a redirect points, when a server in trouble wants to be
// asked again, and whether the body's framing is one the socket can undo.
// Only an answer whose body is the thing asked for is ever handed on: an
// error page must never pass for a version text or an archive.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

enum class AnswerKind {
    Interim,  // 1xx: the real answer follows on the same connection
    Body,     // 200: the body asked for
    Redirect, // 301, 302, 303, 307, 308: ask again where Location points
    TryLater, // 408, 429, 5xx: the server's trouble, which may pass
    Refused,  // anything else: asking again gets the same
};

AnswerKind ClassifyStatus(unsigned status);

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
