/*
 * Helpers for going on with a download: whether a Resume is usable, the Range and If-Range fields,
 * the range that was asked for, and cutting the file back to a length.
 */
#include "RangeRequest.h"

#include <boost/beast/http/field.hpp>

#include <algorithm>
#include <cerrno>
#include <string>
#include <unistd.h>

namespace fw {

bool CanGoOn(HTTPSocket::Resume const& resume)
{
    // The validator is sent back as If-Range, so one holding control characters or DEL is refused.
    return resume.from != 0 && resume.from < resume.total && !resume.validator.empty() &&
           std::none_of(resume.validator.begin(), resume.validator.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

void AskForTheRest(boost::beast::http::request<boost::beast::http::empty_body>& request,
                   HTTPSocket::Resume const& resume)
{
    namespace http = boost::beast::http;
    // An open range from the kept length: from 1000 asks "bytes=1000-".
    request.set(http::field::range, "bytes=" + std::to_string(resume.from) + "-");
    request.set(http::field::if_range, resume.validator);
}

std::optional<RangeAsked> RangeAskedFor(std::optional<HTTPSocket::Resume> const& resume)
{
    if (!resume)
        return std::nullopt;
    return RangeAsked{resume->from, resume->total};
}

int CutFileAt(int fd, uint64_t at)
{
    // The write position moves to the cut, so later writes land right after the kept part.
    if (::ftruncate(fd, static_cast<off_t>(at)) != 0 ||
        ::lseek(fd, static_cast<off_t>(at), SEEK_SET) != static_cast<off_t>(at))
        return errno != 0 ? errno : EIO;
    return 0;
}

}
