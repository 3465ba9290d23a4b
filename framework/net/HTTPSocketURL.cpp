/*
 * Turns an http URL into host, port, path and Host header value, or returns the error code for the
 * first rule it breaks.
 */
#include "HTTPSocket.h"

#include <string>
#include <strings.h>

namespace fw {

std::variant<HTTPSocket::Target, HTTPSocket::ErrorCode> HTTPSocket::ParseURL(std::string_view url)
{
    // Control characters, space and DEL anywhere in the URL end in NameResolutionError.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return NameResolutionError;
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size() || ::strncasecmp(url.data(), scheme.data(), scheme.size()) != 0)
        return NameResolutionError;
    url.remove_prefix(scheme.size());

    size_t const authorityEnd = url.find_first_of("/?#");
    std::string_view authority = url.substr(0, authorityEnd);
    std::string_view path = authorityEnd == url.npos ? std::string_view() : url.substr(authorityEnd);
    path = path.substr(0, path.find('#'));

    Target target;
    // User info and bracketed IPv6 literals are refused.
    if (authority.find_first_of("@[]") != authority.npos)
        return NameResolutionError;
    size_t const colon = authority.find(':');
    if (colon != authority.npos) {
        std::string_view const port = authority.substr(colon + 1);
        // At most five digits keeps stoul from overflowing; "h:" or "h:99999" ends in
        // InvalidPortError, and so does "h:1:2", since the port starts after the first colon.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != port.npos)
            return InvalidPortError;
        unsigned long const number = std::stoul(std::string(port));
        if (number == 0 || number > 65535)
            return InvalidPortError;
        target.port = static_cast<uint16_t>(number);
        authority = authority.substr(0, colon);
    }
    if (authority.empty())
        return NameResolutionError;
    target.host = std::string(authority);
    // An explicit ":80" is left out of the Host header.
    target.hostHeader = target.port == 80 ? target.host : target.host + ":" + std::to_string(target.port);
    if (path.empty() || path.front() != '/')
        target.path = "/" + std::string(path);
    else
        target.path = std::string(path);
    return target;
}

}
