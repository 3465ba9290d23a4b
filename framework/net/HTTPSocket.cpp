#include "HTTPSocket.h"

#include "DownloadWriter.h"
#include "EventLoop.h"
#include "FolderItem.h"
#include "HTTPAnswer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace fw {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

constexpr uint64_t kPageLimit = 16 * 1024 * 1024;
constexpr uint32_t kHeaderLimit = 64 * 1024;
constexpr size_t kPieceSize = 128 * 1024;
// Pieces received but not yet written out before receiving waits.
constexpr size_t kPiecesInFlight = 4;
// Redirects followed in a row before the request is given up.
constexpr int kMostRedirects = 5;

int32_t Clamp(uint64_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); }

// The progress event's two counts. A length past 2 GiB does not fit its
// 32 bits, so both counts are divided by the same power of two until the
// length fits: a bar fed with them stays proportional to the transfer.
std::pair<int32_t, int32_t> ProgressCounts(uint64_t received, uint64_t total)
{
    unsigned shift = 0;
    while ((total >> shift) > INT32_MAX)
        ++shift;
    return {Clamp(received >> shift), static_cast<int32_t>(total >> shift)};
}

std::string_view View(beast::string_view s) { return {s.data(), s.size()}; }

}

// One Get. The asio operations hold it by shared_ptr; it holds its socket
// only weakly, and raises events only while it is still the socket's current
// request, so a request abandoned by a new Get or by the socket's
// destruction goes quiet even if completions for it are already queued.
class HTTPSocket::Request : public std::enable_shared_from_this<Request> {
public:
    Request(HTTPSocket& owner, String url)
        : owner_(&owner)
        , idleLimit_(owner.idleLimit_)
        , deadline_(owner.deadline_)
        , url_(std::move(url))
        , resolver_(EventLoop::instance().io())
        , socket_(EventLoop::instance().io())
        , idle_(EventLoop::instance().io())
        , deadlineTimer_(EventLoop::instance().io())
    {
    }

    ~Request() { closeFile(); }

    // Get(url, file): the body goes into the open file, after the part of
    // it that the file keeps when the download goes on from one.
    void download(int fd, Ref<FolderItem> file, DownloadOptions options)
    {
        fd_ = fd;
        file_ = std::move(file);
        resume_ = std::move(options.resume);
        expectedLength_ = options.expectedLength;
        writer_ = std::make_unique<DownloadWriter>(fd, kPieceSize, kPiecesInFlight, std::move(options.tap));
    }

    void start(Target const& target)
    {
        location_ = std::string(url_.view());
        if (fd_ < 0)
            pagePiece_ = std::make_unique<char[]>(kPieceSize);
        if (deadline_.count() > 0) {
            // A server that sends a byte now and then keeps the idle limit
            // happy for ever; the deadline ends the request regardless.
            deadlineTimer_.expires_after(deadline_);
            deadlineTimer_.async_wait([self = shared_from_this()](error_code ec) {
                if (!ec)
                    self->fail(LostConnection);
            });
        }
        ask(target);
    }

    // A URL Get could not use: the error still comes from the loop.
    void postError(ErrorCode code)
    {
        net::post(EventLoop::instance().io(), [self = shared_from_this(), code] { self->fail(code); });
    }

    void abandon()
    {
        over_ = true;
        error_code ignored;
        resolver_.cancel();
        idle_.cancel();
        deadlineTimer_.cancel();
        socket_.close(ignored);
        closeFile();
    }

private:
    // The socket, while this request is still its current one.
    Ref<HTTPSocket> owner() const
    {
        if (over_)
            return nullptr;
        Ref<HTTPSocket> owner = owner_.lock();
        if (!owner || owner->request_.get() != this)
            return nullptr;
        return owner;
    }

    void raise(Ref<HTTPSocket> const& owner, int index, std::vector<Value> args)
    {
        EventLoop::instance().deliver([&] { owner->raiseEvent(index, std::move(args)); });
    }

    // Ends the request; the socket forgets it before any last event, so that
    // a Get from inside that event starts afresh.
    void finish(HTTPSocket& owner)
    {
        abandon();
        if (owner.request_.get() == this)
            owner.request_.reset();
    }

    void fail(int32_t code, int fileError = 0)
    {
        Ref<HTTPSocket> owner = this->owner();
        if (!owner)
            return;
        auto self = shared_from_this();
        // A write that failed is what went wrong, even when the connection
        // ended too before the writer's failure was seen: a full disk is no
        // network fault, and must not be retried as one.
        if (writer_) {
            if (int const error = writer_->finish()) {
                code = FileError;
                fileError = error;
            }
        }
        if (code == FileError)
            owner->fileError_ = fileError != 0 ? fileError : EIO;
        if (code == RefusedError)
            owner->refusal_ = refusal_;
        owner->retryAfter_ = code == TryLaterError ? retryAfter_ : std::nullopt;
        finish(*owner);
        raise(owner, ErrorEvent, {code});
    }

    // Each step forward gives the server the whole idle limit again; a
    // server that stops answering ends the request as a lost connection
    // instead of keeping it waiting for ever.
    void stillAlive()
    {
        idle_.expires_after(idleLimit_);
        idle_.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec)
                self->fail(LostConnection);
        });
    }

    // One connection to the target: the first, or the next after a redirect.
    void ask(Target const& target)
    {
        request_ = {};
        request_.method(http::verb::get);
        request_.target(target.path);
        request_.version(10);
        request_.set(http::field::host, target.hostHeader);
        request_.set(http::field::accept, "*/*");
        request_.set(http::field::accept_language, "en");
        if (resume_) {
            request_.set(http::field::range, "bytes=" + std::to_string(resume_->from) + "-");
            request_.set(http::field::if_range, resume_->validator);
        }
        newParser();
        stillAlive();
        resolver_.async_resolve(target.host, std::to_string(target.port), tcp::resolver::numeric_service,
                                beast::bind_front_handler(&Request::on_resolve, shared_from_this()));
    }

    // A parser for the next answer; a parser reads one answer only.
    void newParser()
    {
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        if (fd_ >= 0)
            parser_->body_limit(boost::none);
        else
            parser_->body_limit(kPageLimit);
    }

    static int32_t ErrorFor(error_code const& ec)
    {
        return ec == http::error::body_limit ? OutOfMemoryError : LostConnection;
    }

    void on_resolve(error_code ec, tcp::resolver::results_type results)
    {
        if (ec)
            return fail(NameResolutionError);
        if (!owner())
            return;
        stillAlive();
        net::async_connect(socket_, results, beast::bind_front_handler(&Request::on_connect, shared_from_this()));
    }

    void on_connect(error_code ec, tcp::endpoint const&)
    {
        if (ec)
            return fail(LostConnection);
        if (!owner())
            return;
        stillAlive();
        http::async_write(socket_, request_, beast::bind_front_handler(&Request::on_write, shared_from_this()));
    }

    void on_write(error_code ec, size_t)
    {
        if (ec)
            return fail(LostConnection);
        if (!owner())
            return;
        // The parser reads as much as the buffer has room for: without room
        // for a whole piece, a body arrives a few hundred bytes at a time.
        buffer_.reserve(kPieceSize);
        stillAlive();
        readHeader();
    }

    void readHeader()
    {
        http::async_read_header(socket_, buffer_, *parser_,
                                beast::bind_front_handler(&Request::on_read_header, shared_from_this()));
    }

    void on_read_header(error_code ec, size_t)
    {
        if (ec)
            return fail(ErrorFor(ec));
        if (!owner())
            return;
        auto const& answer = parser_->get();
        unsigned const status = answer.result_int();
        // Without a text of its own a status has its usual one; one that
        // has none keeps its code alone.
        std::string_view reason = View(answer.reason());
        if (reason == View(http::obsolete_reason(http::status::unknown)))
            reason = {};
        std::optional<RangeAsked> const asked =
            resume_ ? std::optional<RangeAsked>(RangeAsked{resume_->from, resume_->total}) : std::nullopt;
        std::optional<uint64_t> const length =
            parser_->content_length() ? std::optional<uint64_t>(*parser_->content_length()) : std::nullopt;
        AnswerKind const kind = ClassifyStatus(status, asked, View(answer[http::field::content_range]), length);
        switch (kind) {
        case AnswerKind::Interim:
            // The real answer follows. An interim answer is no progress:
            // a server that only ever says "wait" still meets the idle limit.
            newParser();
            return readHeader();
        case AnswerKind::Redirect:
            return redirect(StatusText(status, reason), View(answer[http::field::location]));
        case AnswerKind::TryLater:
            retryAfter_ = RetryAfterSeconds(View(answer[http::field::retry_after]));
            return fail(TryLaterError);
        case AnswerKind::Refused:
            refusal_ = StatusText(status, reason);
            return fail(RefusedError);
        case AnswerKind::RangeUnfit:
            return fail(RangeError);
        case AnswerKind::Body:
        case AnswerKind::Rest:
            break;
        }
        std::vector<std::string_view> codings;
        for (auto const& field : answer)
            if (field.name() == http::field::transfer_encoding)
                codings.push_back(View(field.value()));
        // Bytes still framed by a coding the parser did not undo are not
        // the body: an attempt that failed, never a body to keep.
        TransferCoding const coding = TransferCodings(codings);
        if (coding == TransferCoding::Other || (coding == TransferCoding::Chunked) != parser_->chunked())
            return fail(LostConnection);
        headers_ = New<InternetHeaders>();
        for (auto const& field : answer)
            headers_->AppendHeader(String(View(field.name_string())), String(View(field.value())));
        total_ = parser_->content_length().value_or(expectedLength_.value_or(0));
        if (fd_ >= 0) {
            if (!placeBody(kind == AnswerKind::Rest))
                return;
            // Whoever keeps the body learns what it is before a byte of it
            // is written.
            Ref<HTTPSocket> owner = this->owner();
            raise(owner, HeadersReceivedEvent, {Ref<Object>(headers_.get()), int32_t(status)});
            if (!this->owner())
                return;
        }
        stillAlive();
        if (fd_ >= 0 && !parser_->is_done() && !parser_->chunked())
            return startPlainBody();
        readBody();
    }

    // Where the body goes in the file: after the part kept for the rest of
    // it, or from the start, the file cut there either way; false once
    // the request has failed.
    bool placeBody(bool rest)
    {
        if (!resume_)
            return true;
        uint64_t const at = rest ? resume_->from : 0;
        if (::ftruncate(fd_, static_cast<off_t>(at)) != 0 ||
            ::lseek(fd_, static_cast<off_t>(at), SEEK_SET) != static_cast<off_t>(at)) {
            fail(FileError, errno);
            return false;
        }
        if (rest) {
            received_ = at;
            total_ = resume_->total;
            end_ = resume_->total;
        }
        return true;
    }

    // Asks again where the answer points, on a connection of its own; the
    // events still carry the URL that was asked for.
    void redirect(std::string const& status, std::string_view location)
    {
        if (hops_ == kMostRedirects) {
            refusal_ = status + " (more than " + std::to_string(kMostRedirects) + " redirects in a row)";
            return fail(RefusedError);
        }
        std::optional<std::string> next = RedirectTarget(location_, location);
        auto const parsed = next ? ParseURL(*next) : std::variant<Target, ErrorCode>(NameResolutionError);
        auto const* target = std::get_if<Target>(&parsed);
        if (!target) {
            refusal_ = status + (location.empty() ? " (without a Location)" : " (to a URL that cannot be followed)");
            return fail(RefusedError);
        }
        ++hops_;
        location_ = std::move(*next);
        error_code ignored;
        socket_.close(ignored);
        buffer_.consume(buffer_.size());
        ask(*target);
    }

    // A body the parser has to decode (chunked), or a page: through the
    // parser, a piece at a time.
    void readBody()
    {
        if (parser_->is_done())
            return complete();
        if (fd_ >= 0) {
            piece_ = blankPiece();
            parser_->get().body().data = const_cast<char*>(piece_.data());
        } else {
            parser_->get().body().data = pagePiece_.get();
        }
        parser_->get().body().size = kPieceSize;
        http::async_read_some(socket_, buffer_, *parser_,
                              beast::bind_front_handler(&Request::on_read_body, shared_from_this()));
    }

    void on_read_body(error_code ec, size_t)
    {
        // need_buffer only says the piece is full.
        if (ec == http::error::need_buffer)
            ec = {};
        if (ec)
            return fail(ErrorFor(ec));
        if (!owner())
            return;
        size_t const size = kPieceSize - parser_->get().body().size;
        if (fd_ < 0) {
            received_ += size;
            page_.append(pagePiece_.get(), size);
        } else if (size > 0 && !take(size)) {
            return;
        }
        stillAlive();
        readBody();
    }

    // A body sent as it is, up to its length or to the end of the
    // connection, goes from the socket straight into the pieces: the bytes
    // the parser read past the headers first.
    void startPlainBody()
    {
        if (auto const length = parser_->content_length())
            left_ = *length;
        size_t const early = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), left_));
        if (early > 0) {
            piece_ = blankPiece();
            net::buffer_copy(net::buffer(const_cast<char*>(piece_.data()), early), buffer_.data());
            buffer_.consume(buffer_.size());
            if (!takePlain(early))
                return;
        }
        readPlainBody();
    }

    void readPlainBody()
    {
        if (left_ == 0)
            return complete();
        piece_ = blankPiece();
        size_t const want = static_cast<size_t>(std::min<uint64_t>(kPieceSize, left_));
        socket_.async_read_some(net::buffer(const_cast<char*>(piece_.data()), want),
                                beast::bind_front_handler(&Request::on_read_plain, shared_from_this()));
    }

    void on_read_plain(error_code ec, size_t size)
    {
        // Without a length the body ends with the connection, unless it is
        // known to be longer: then the connection was cut.
        if (ec == net::error::eof && !parser_->content_length()) {
            if (expectedLength_ && received_ < *expectedLength_)
                return fail(LostConnection);
            return complete();
        }
        if (ec)
            return fail(LostConnection);
        if (!owner())
            return;
        if (!takePlain(size))
            return;
        stillAlive();
        readPlainBody();
    }

    bool takePlain(size_t size)
    {
        if (left_ != kUntilEnd)
            left_ -= size;
        return take(size);
    }

    // Hands the first `size` bytes of the current piece to the writer and to
    // ReceiveProgress; false when the request is over.
    bool take(size_t size)
    {
        received_ += size;
        SetHostStringLength(piece_.get(), static_cast<int32_t>(size));
        String piece = std::exchange(piece_, String());
        writer_->write(piece.data(), size);
        if (writer_->failed()) {
            fail(FileError);
            return false;
        }
        Ref<HTTPSocket> owner = this->owner();
        if (!owner)
            return false;
        auto const [received, total] = ProgressCounts(received_, total_);
        raise(owner, ReceiveProgressEvent, {received, total, piece});
        // Kept for blankPiece; the oldest goes first, its event long delivered.
        spares_.push_back(std::move(piece));
        if (spares_.size() > kPiecesInFlight)
            spares_.erase(spares_.begin());
        // The handler may have started another Get or dropped the socket.
        return static_cast<bool>(this->owner());
    }

    // A piece of kPieceSize bytes to receive into: an earlier one again when
    // its event has been delivered and nobody kept it (only this thread
    // counts the pieces' references), so that a download allocates a few.
    String blankPiece()
    {
        String piece;
        auto const free = std::find_if(spares_.begin(), spares_.end(),
                                       [](String const& s) { return s.get()->refCount == 1; });
        if (free != spares_.end()) {
            piece = std::move(*free);
            spares_.erase(free);
        } else {
            piece = String::Adopt(NewHostString(nullptr, static_cast<int32_t>(kPieceSize), kEncodingUTF8));
        }
        SetHostStringLength(piece.get(), static_cast<int32_t>(kPieceSize));
        return piece;
    }

    void complete()
    {
        Ref<HTTPSocket> owner = this->owner();
        if (!owner)
            return;
        auto self = shared_from_this();
        int32_t const status = static_cast<int32_t>(parser_->get().result_int());
        // The rest of a body that ends short of (or past) the body's end,
        // as a chunked or unbounded one can, was cut.
        if (end_ && received_ != *end_)
            return fail(LostConnection);
        if (fd_ >= 0) {
            // A file that could not be written out in full is no download.
            int error = writer_->finish();
            writer_.reset();
            int const fd = std::exchange(fd_, -1);
            if (::close(fd) != 0 && errno != EINTR && error == 0)
                error = errno;
            if (error != 0)
                return fail(FileError, error);
            finish(*owner);
            raise(owner, DownloadCompleteEvent,
                  {url_, status, Ref<Object>(headers_.get()), Ref<Object>(file_.get())});
        } else {
            finish(*owner);
            raise(owner, PageReceivedEvent, {url_, status, Ref<Object>(headers_.get()), String(page_)});
        }
    }

    void closeFile()
    {
        // What arrived is in the file, whatever ended the request, and the
        // writer lets go of the file before it is closed.
        if (writer_)
            writer_->finish();
        writer_.reset();
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

    WeakRef<HTTPSocket> owner_;
    std::chrono::milliseconds idleLimit_;
    std::chrono::milliseconds deadline_;
    bool over_ = false;
    String url_;
    tcp::resolver resolver_;
    tcp::socket socket_;
    net::steady_timer idle_;
    net::steady_timer deadlineTimer_;
    beast::flat_buffer buffer_;
    http::request<http::empty_body> request_;
    std::optional<http::response_parser<http::buffer_body>> parser_;
    std::string location_;      // the URL asked for last: the first, or a redirect's
    int hops_ = 0;              // redirects followed so far
    std::string refusal_;
    std::optional<uint32_t> retryAfter_;
    std::unique_ptr<char[]> pagePiece_;
    String piece_;                 // the piece being received into
    std::vector<String> spares_;   // pieces received earlier, for blankPiece
    std::unique_ptr<DownloadWriter> writer_;
    static constexpr uint64_t kUntilEnd = UINT64_MAX;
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

ClassInfo const& InternetHeaders::Class()
{
    static ClassInfo const info("InternetHeaders", &Object::Class());
    return info;
}

String InternetHeaders::Value(String const& name) const
{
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
    if (request_)
        request_->abandon();
}

std::variant<HTTPSocket::Target, HTTPSocket::ErrorCode> HTTPSocket::ParseURL(std::string_view url)
{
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
    if (authority.find_first_of("@[]") != authority.npos)
        return NameResolutionError;
    size_t const colon = authority.find(':');
    if (colon != authority.npos) {
        std::string_view const port = authority.substr(colon + 1);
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
    target.hostHeader = target.port == 80 ? target.host : target.host + ":" + std::to_string(target.port);
    if (path.empty() || path.front() != '/')
        target.path = "/" + std::string(path);
    else
        target.path = std::string(path);
    return target;
}

void HTTPSocket::Get(String const& url) { start(url, nullptr, {}); }

void HTTPSocket::Get(String const& url, FolderItem* file) { start(url, &NonNil(file), {}); }

void HTTPSocket::Get(String const& url, FolderItem* file, DownloadOptions options)
{
    start(url, &NonNil(file), std::move(options));
}

void HTTPSocket::start(String const& url, FolderItem* file, DownloadOptions options)
{
    // A part that is no part of the body (nothing, or all of it), or one
    // that names no body (or one that could not be sent as a header), is
    // nothing to go on from.
    if (auto const& r = options.resume;
        r && (r->from == 0 || r->from >= r->total || r->validator.empty() ||
              std::any_of(r->validator.begin(), r->validator.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })))
        options.resume.reset();
    if (auto previous = std::exchange(request_, nullptr))
        previous->abandon();
    auto parsed = ParseURL(url.view());
    auto request = std::make_shared<Request>(*this, url);
    if (auto const* code = std::get_if<ErrorCode>(&parsed)) {
        request_ = request;
        request->postError(*code);
        return;
    }
    if (file) {
        int const fd = options.resume ? file->openKeepingContents() : file->openForWriting(false);
        if (fd < 0) {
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
