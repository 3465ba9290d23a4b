#pragma once

// An asynchronous HTTP/1.0 client socket. Get(url) reads a page (up to
// 16 MiB; more ends in OutOfMemoryError) into memory and ends in PageReceived
// or Error; Get(url, file) streams the body straight into the file (never the
// whole body in memory), raising ReceiveProgress for every piece, then
// DownloadComplete, or Error (LostConnection when the connection ends before
// the whole body came, when the server sends nothing for a minute, or when
// the request outlives its deadline, if it has one; FileError when the file
// cannot be created, written or closed, whatever ends the connection after
// a failed write). ReceiveProgress carries 32-bit counts: when the announced
// length does not fit, both counts are divided by the same power of two, so
// their ratio stays true. A new Get abandons the request in flight, and a
// socket that is destroyed abandons its own: an abandoned request raises
// nothing more. Events come from the event loop, except the Error for a
// target file that cannot be created, which Get raises before it returns.
// Requests carry Host, Accept "*/*" and Accept-Language "en"; port 80 when
// the URL has none. The proxy properties are kept but not used.
//
// Only a 200 answer's body reaches PageReceived or the file. Interim (1xx)
// answers are skipped; 301, 302, 303, 307 and 308 are followed to http://
// URLs, at most five in a row; 408, 429 and 5xx end in TryLaterError (the
// server's trouble: retryAfter() holds the wait it asked for); any other
// status, a sixth redirect and one that cannot be followed end in
// RefusedError (refusal() says which). A body framed in any transfer coding
// but chunked alone ends in LostConnection, never as raw bytes. Nothing of
// an answer that is not kept is read or written.
//
// A download may go on from a part of its body kept in the file (Resume):
// it asks for the rest only while the body is still the one the part came
// from (Range with If-Range). A 206 that is that rest is written after the
// part, and ReceiveProgress counts the part in; a 200 (the server ignored
// the range, or the body changed) starts the file over; a 416 or a 206
// that is not the rest ends in RangeError and leaves the file as it was.
// A download raises HeadersReceived (headers, status) once the answer whose
// body it keeps has come, before any of the body is written.

#include "EventSource.h"
#include "String.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fw {

class FolderItem;

class InternetHeaders : public Object {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    void AppendHeader(String const& name, String const& value) { headers_.emplace_back(name, value); }
    // The first value of a header, names matched without regard to case.
    String Value(String const& name) const;
    int32_t Count() const { return static_cast<int32_t>(headers_.size()); }

private:
    std::vector<std::pair<String, String>> headers_;
};

class SocketCore : public EventSource {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();
};

class TCPSocket : public SocketCore {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();
};

class HTTPSocket : public TCPSocket {
public:
    // Event indexes, inherited events first.
    enum Event {
        DataAvailableEvent = 0, SocketErrorEvent = 1, SendCompleteEvent = 2, TCPConnectedEvent = 3,
        SendProgressEvent = 4, AuthenticationRequiredEvent = 5, ConnectedEvent = 6, DownloadCompleteEvent = 7,
        ErrorEvent = 8, HeadersReceivedEvent = 9, PageReceivedEvent = 10, ProxyAuthenticationRequiredEvent = 11,
        ReceiveProgressEvent = 12
    };
    // Error codes raised with ErrorEvent.
    enum ErrorCode {
        OpenDriverError = 100, LostConnection = 102, NameResolutionError = 103, InvalidStateError = 106,
        InvalidPortError = 107, OutOfMemoryError = 108, FileError = 109, TryLaterError = 110, RefusedError = 111,
        RangeError = 112
    };

    HTTPSocket();
    ~HTTPSocket() override;
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    void Constructor() {}

    void Get(String const& url);
    // The file is created or truncated before anything is sent; a link in
    // its place is not followed. A URL that Get cannot use is reported from
    // the loop and leaves the file alone. A nil file raises NilObjectException.
    void Get(String const& url, FolderItem* file);

    // The part of a body that a download goes on from: the file's first
    // `from` bytes, of a body of `total` bytes that the server named with
    // `validator` (its ETag or Last-Modified, sent back as If-Range).
    struct Resume {
        uint64_t from = 0;
        uint64_t total = 0;
        std::string validator;
    };
    // What a download may be told besides its URL and its file.
    struct DownloadOptions {
        // Sees every byte of the body in order, before it is written, on a
        // thread of its own (DownloadWriter); must not throw. It has seen
        // the whole body before DownloadComplete is raised. Of the rest of
        // a body it sees the rest only.
        std::function<void(char const*, size_t)> tap = {};
        // The body's length as known beforehand: ReceiveProgress's total
        // when the response announces none, and a body without a length
        // that ends short of it is a LostConnection, not a download.
        std::optional<uint64_t> expectedLength = {};
        // With a part to go on from (0 < from < total, a validator), the
        // file keeps its contents until the answer says what to do with
        // them; without one, the file is truncated as by Get(url, file).
        std::optional<Resume> resume = {};
    };
    void Get(String const& url, FolderItem* file, DownloadOptions options);

    // What a URL names. Only "http://host[:port]/path" is understood: the
    // scheme in any case, no user name, no IPv6 literal, nothing below
    // "!" or DEL anywhere (so nothing can be smuggled into the request).
    struct Target {
        std::string host;
        uint16_t port = 80;
        std::string path;       // "/" when the URL has none; the fragment dropped
        std::string hostHeader; // host, with ":port" unless the port is 80
    };
    // The target, or the error Get raises for the URL: InvalidPortError for
    // a bad port, NameResolutionError for anything else.
    static std::variant<Target, ErrorCode> ParseURL(std::string_view url);

    // How long a request waits for the server's next sign of life before it
    // ends in LostConnection. Taken by each Get when it starts.
    static constexpr std::chrono::milliseconds kIdleLimit{60000};
    void setIdleLimit(std::chrono::milliseconds limit) { idleLimit_ = limit; }

    // How long a whole request may take, however steadily the server sends;
    // past it the request ends in LostConnection. Zero (the default) means
    // no deadline: a large download may rightly take hours. Taken by each
    // Get when it starts.
    void setDeadline(std::chrono::milliseconds limit) { deadline_ = limit; }
    std::chrono::milliseconds deadline() const { return deadline_; }

    // The errno behind the last FileError, so that a caller can say why the
    // file could not be written; 0 before any.
    int fileErrorCode() const { return fileError_; }
    // The answer behind the last RefusedError, as a person reads it ("404
    // Not Found"), with why a redirect was not followed; empty before any.
    std::string const& refusal() const { return refusal_; }
    // The seconds a server asked for with the answer behind the last
    // TryLaterError, when it gave a number; nothing otherwise.
    std::optional<uint32_t> retryAfter() const { return retryAfter_; }

    String address_, httpProxyAddress_;
    int32_t httpProxyPort_ = 0, port_ = 80;
    bool yield_ = false;

    class Request; // one request in flight; defined in HTTPRequest.h

private:
    void start(String const& url, FolderItem* file, DownloadOptions options);

    std::shared_ptr<Request> request_;
    std::chrono::milliseconds idleLimit_ = kIdleLimit;
    std::chrono::milliseconds deadline_{0};
    int fileError_ = 0;
    std::string refusal_;
    std::optional<uint32_t> retryAfter_;
};

}
