/*
 * Gives the header, socket and HTTP socket classes their class info (properties and event
 * signatures), looks headers up by name, and starts each Get. A Get drops a resume it cannot use,
 * abandons any request in flight, parses the URL and makes a new Request. An unusable URL is still
 * handed to that request, so its error comes from the loop. A target file that cannot be opened
 * raises Error at once and leaves the socket with no current request.
 */
#include "HTTPSocket.h"

#include "FolderItem.h"
#include "HTTPRequest.h"
#include "RangeRequest.h"

#include <strings.h>

namespace fw {

ClassInfo const& InternetHeaders::Class()
{
    static ClassInfo const info("InternetHeaders", &Object::Class());
    return info;
}

String InternetHeaders::Value(String const& name) const
{
    // The lengths are compared first, so strncasecmp over n's length matches whole names only; the
    // first match wins, so a repeated header yields its earliest value, and a missing one yields
    // an empty String.
    for (auto const& [n, v] : headers_)
        if (n.length() == name.length() && ::strncasecmp(n.data(), name.data(), static_cast<size_t>(n.length())) == 0)
            return v;
    return String();
}

ClassInfo const& SocketCore::Class()
{
    static ClassInfo const info("SocketCore", &EventSource::Class(), {},
        {{"DataAvailable", "( SocketCore )"},
         {"Error", "( SocketCore, Int32 )"},
         {"SendComplete", "( SocketCore, Boolean )"}});
    return info;
}

ClassInfo const& TCPSocket::Class()
{
    static ClassInfo const info("TCPSocket", &SocketCore::Class(), {},
        {{"Connected", "( TCPSocket )"},
         {"SendProgress", "( TCPSocket, Int32, Int32 )"}});
    return info;
}

ClassInfo const& HTTPSocket::Class()
{
    // After the five inherited events, these stand in the order of the Event enum, from
    // AuthenticationRequired at 5 to ReceiveProgress at 12.
    static ClassInfo const info("HTTPSocket", &TCPSocket::Class(),
        {MakeField("Address", PropertyType::String, &HTTPSocket::address_),
         MakeField("HTTPProxyAddress", PropertyType::String, &HTTPSocket::httpProxyAddress_),
         MakeField("HTTPProxyPort", PropertyType::Integer, &HTTPSocket::httpProxyPort_),
         MakeField("Port", PropertyType::Integer, &HTTPSocket::port_),
         MakeField("Yield", PropertyType::Boolean, &HTTPSocket::yield_)},
        {{"AuthenticationRequired", "( HTTPSocket, String, String, String )"},
         {"Connected", "( HTTPSocket )"},
         {"DownloadComplete", "( HTTPSocket, String, Int32, InternetHeaders, FolderItem )"},
         {"Error", "( HTTPSocket, Int32 )"},
         {"HeadersReceived", "( HTTPSocket, InternetHeaders, Int32 )"},
         {"PageReceived", "( HTTPSocket, String, Int32, InternetHeaders, String )"},
         {"ProxyAuthenticationRequired", "( HTTPSocket, String, String, String )"},
         {"ReceiveProgress", "( HTTPSocket, Int32, Int32, String )"}});
    return info;
}

HTTPSocket::HTTPSocket() = default;

HTTPSocket::~HTTPSocket()
{
    // Abandoning makes completions already queued for the request raise nothing once the socket is
    // gone.
    if (request_)
        request_->abandon();
}

void HTTPSocket::Get(String const& url) { start(url, nullptr, {}); }

void HTTPSocket::Get(String const& url, FolderItem* file) { start(url, &NonNil(file), {}); }

void HTTPSocket::Get(String const& url, FolderItem* file, DownloadOptions options)
{
    start(url, &NonNil(file), std::move(options));
}

void HTTPSocket::start(String const& url, FolderItem* file, DownloadOptions options)
{
    // A resume that CanGoOn rejects is dropped, so the file is opened as for a fresh download and
    // truncated.
    if (options.resume && !CanGoOn(*options.resume))
        options.resume.reset();
    // The old request stops being current before it is abandoned; request_ stays null if the file
    // cannot be opened below.
    if (auto previous = std::exchange(request_, nullptr))
        previous->abandon();
    auto parsed = ParseURL(url.view());
    auto request = std::make_shared<Request>(*this, url);
    if (auto const* code = std::get_if<ErrorCode>(&parsed)) {
        // The request is made current before posting, because a request raises events only while
        // it is the socket's current one.
        request_ = request;
        request->postError(*code);
        return;
    }
    if (file) {
        // With a resume the file keeps its bytes until the answer says whether the rest follows
        // them.
        int const fd = options.resume ? file->openKeepingContents() : file->openForWriting(false);
        if (fd < 0) {
            // This Error is raised before Get returns, and fileErrorCode() then reports why.
            fileError_ = file->LastErrorCode();
            raiseEvent(ErrorEvent, {int32_t(FileError)});
            return;
        }
        request->download(fd, Ref<FolderItem>(file), std::move(options));
    }
    request_ = request;
    request->start(std::get<Target>(parsed));
}

}
