#pragma once

// One Get of an HTTPSocket, from the connection to the last event: asking
// and reading the answer's head (HTTPRequest.cpp), then its body, into
// memory or into the file (HTTPRequestBody.cpp). Seen only by the socket.
//
// The asio operations hold a request by shared_ptr; it holds its socket
// only weakly, and raises events only while it is still the socket's current
// request, so a request abandoned by a new Get or by the socket's
// destruction goes quiet even if completions for it are already queued.

#include "DownloadWriter.h"
#include "HTTPSocket.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

class HTTPSocket::Request : public std::enable_shared_from_this<Request> {
public:
    Request(HTTPSocket& owner, String url);
    ~Request();

    // Get(url, file): the body goes into the open file, after the part of
    // it that the file keeps when the download goes on from one.
    void download(int fd, Ref<FolderItem> file, DownloadOptions options);
    void start(Target const& target);
    // A URL Get could not use: the error still comes from the loop.
    void postError(ErrorCode code);
    void abandon();

private:
    using error_code = boost::system::error_code;
    using tcp = boost::asio::ip::tcp;

    static constexpr uint64_t kPageLimit = 16 * 1024 * 1024;
    static constexpr uint32_t kHeaderLimit = 64 * 1024;
    static constexpr size_t kPieceSize = 128 * 1024;
    // Pieces received but not yet written out before receiving waits.
    static constexpr size_t kPiecesInFlight = 4;
    // Redirects followed in a row before the request is given up.
    static constexpr int kMostRedirects = 5;
    static constexpr uint64_t kUntilEnd = UINT64_MAX;

    // The life of the request and its answer's head (HTTPRequest.cpp).
    Ref<HTTPSocket> owner() const;
    void raise(Ref<HTTPSocket> const& owner, int index, std::vector<Value> args);
    void finish(HTTPSocket& owner);
    void fail(int32_t code, int fileError = 0);
    void stillAlive();
    void ask(Target const& target);
    void newParser();
    static int32_t ErrorFor(error_code const& ec);
    void on_resolve(error_code ec, tcp::resolver::results_type results);
    void on_connect(error_code ec, tcp::endpoint const&);
    void on_write(error_code ec, size_t);
    void readHeader();
    void on_read_header(error_code ec, size_t);
    bool placeBody(bool rest);
    void redirect(std::string const& status, std::string_view location);

    // The answer's body (HTTPRequestBody.cpp).
    void readBody();
    void on_read_body(error_code ec, size_t);
    void startPlainBody();
    void readPlainBody();
    void on_read_plain(error_code ec, size_t size);
    bool takePlain(size_t size);
    bool take(size_t size);
    String blankPiece();
    void complete();
    void closeFile();

    WeakRef<HTTPSocket> owner_;
    std::chrono::milliseconds idleLimit_;
    std::chrono::milliseconds deadline_;
    bool over_ = false;
    String url_;
    tcp::resolver resolver_;
    tcp::socket socket_;
    boost::asio::steady_timer idle_;
    boost::asio::steady_timer deadlineTimer_;
    boost::beast::flat_buffer buffer_;
    boost::beast::http::request<boost::beast::http::empty_body> request_;
    std::optional<boost::beast::http::response_parser<boost::beast::http::buffer_body>> parser_;
    std::string location_;      // the URL asked for last: the first, or a redirect's
    int hops_ = 0;              // redirects followed so far
    std::string refusal_;
    std::optional<uint32_t> retryAfter_;
    std::unique_ptr<char[]> pagePiece_;
    String piece_;                 // the piece being received into
    std::vector<String> spares_;   // pieces received earlier, for blankPiece
    std::unique_ptr<DownloadWriter> writer_;
    uint64_t left_ = kUntilEnd;    // of a plain body
    Ref<InternetHeaders> headers_;
    uint64_t received_ = 0;
    uint64_t total_ = 0;
    std::optional<Resume> resume_;  // the part of the body the file keeps
    std::optional<uint64_t> end_;   // where the body must end, when known beforehand
    std::optional<uint64_t> expectedLength_;
    std::string page_;   // Get(url)
    int fd_ = -1;        // Get(url, file)
    Ref<FolderItem> file_;
};

}
