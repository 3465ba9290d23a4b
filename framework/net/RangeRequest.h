#pragma once

// A download that goes on from a part of its body kept in its file: what it
// asks the server (Range with If-Range, so that a body changed meanwhile
// comes whole instead of as a rest that does not fit), and how the file is
// readied for the answer's body.

#include "HTTPAnswer.h"
#include "HTTPSocket.h"

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <cstdint>
#include <optional>

namespace fw {

// Whether a download can go on from the part: one that is no part of the
// body (nothing, or all of it), or one that names no body (or one that
// could not be sent as a header), is nothing to go on from.
bool CanGoOn(HTTPSocket::Resume const& resume);

// Asks for the rest of the body after the kept part, provided the body is
// still the one the part came from.
void AskForTheRest(boost::beast::http::request<boost::beast::http::empty_body>& request,
                   HTTPSocket::Resume const& resume);

// What the answer to a request is checked against: the range asked for, or
// nothing when the request asked for the whole body.
std::optional<RangeAsked> RangeAskedFor(std::optional<HTTPSocket::Resume> const& resume);

// Cuts the file after its first `at` bytes and places its offset there,
// where the body goes: 0, or the errno of what failed.
int CutFileAt(int fd, uint64_t at);

}
