#include "HTTPRequest.h"

#include "EventLoop.h"
#include "FolderItem.h"
#include "HTTPAnswer.h"
#include "RangeRequest.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/write.hpp>

#include <cerrno>
#include <string_view>
#include <utility>
#include <variant>

namespace fw {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

std::string_view View(beast::string_view s) { return {s.data(), s.size()}; }

}

HTTPSocket::Request::Request(HTTPSocket& owner, String url)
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

HTTPSocket::Request::~Request() { closeFile(); }

void HTTPSocket::Request::download(int fd, Ref<FolderItem> file, DownloadOptions options)
{
    fd_ = fd;
    file_ = std::move(file);
    resume_ = std::move(options.resume);
    expectedLength_ = options.expectedLength;
    writer_ = std::make_unique<DownloadWriter>(fd, kPieceSize, kPiecesInFlight, std::move(options.tap));
}

void HTTPSocket::Request::start(Target const& target)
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

void HTTPSocket::Request::postError(ErrorCode code)
{
    net::post(EventLoop::instance().io(), [self = shared_from_this(), code] { self->fail(code); });
}

void HTTPSocket::Request::abandon()
{
    over_ = true;
    error_code ignored;
    resolver_.cancel();
    idle_.cancel();
    deadlineTimer_.cancel();
    socket_.close(ignored);
    closeFile();
}

// The socket, while this request is still its current one.
Ref<HTTPSocket> HTTPSocket::Request::owner() const
{
    if (over_)
        return nullptr;
    Ref<HTTPSocket> owner = owner_.lock();
    if (!owner || owner->request_.get() != this)
        return nullptr;
    return owner;
}

void HTTPSocket::Request::raise(Ref<HTTPSocket> const& owner, int index, std::vector<Value> args)
{
    EventLoop::instance().deliver([&] { owner->raiseEvent(index, std::move(args)); });
}

// Ends the request; the socket forgets it before any last event, so that
// a Get from inside that event starts afresh.
void HTTPSocket::Request::finish(HTTPSocket& owner)
{
    abandon();
    if (owner.request_.get() == this)
        owner.request_.reset();
}

void HTTPSocket::Request::fail(int32_t code, int fileError)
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
void HTTPSocket::Request::stillAlive()
{
    idle_.expires_after(idleLimit_);
    idle_.async_wait([self = shared_from_this()](error_code ec) {
        if (!ec)
            self->fail(LostConnection);
    });
}

// One connection to the target: the first, or the next after a redirect.
void HTTPSocket::Request::ask(Target const& target)
{
    request_ = {};
    request_.method(http::verb::get);
    request_.target(target.path);
    request_.version(10);
    request_.set(http::field::host, target.hostHeader);
    request_.set(http::field::accept, "*/*");
    request_.set(http::field::accept_language, "en");
    if (resume_)
        AskForTheRest(request_, *resume_);
    newParser();
    stillAlive();
    resolver_.async_resolve(target.host, std::to_string(target.port), tcp::resolver::numeric_service,
                            beast::bind_front_handler(&Request::on_resolve, shared_from_this()));
}

// A parser for the next answer; a parser reads one answer only.
void HTTPSocket::Request::newParser()
{
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    if (fd_ >= 0)
        parser_->body_limit(boost::none);
    else
        parser_->body_limit(kPageLimit);
}

int32_t HTTPSocket::Request::ErrorFor(error_code const& ec)
{
    return ec == http::error::body_limit ? OutOfMemoryError : LostConnection;
}

void HTTPSocket::Request::on_resolve(error_code ec, tcp::resolver::results_type results)
{
    if (ec)
        return fail(NameResolutionError);
    if (!owner())
        return;
    stillAlive();
    net::async_connect(socket_, results, beast::bind_front_handler(&Request::on_connect, shared_from_this()));
}

void HTTPSocket::Request::on_connect(error_code ec, tcp::endpoint const&)
{
    if (ec)
        return fail(LostConnection);
    if (!owner())
        return;
    stillAlive();
    http::async_write(socket_, request_, beast::bind_front_handler(&Request::on_write, shared_from_this()));
}

void HTTPSocket::Request::on_write(error_code ec, size_t)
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

void HTTPSocket::Request::readHeader()
{
    http::async_read_header(socket_, buffer_, *parser_,
                            beast::bind_front_handler(&Request::on_read_header, shared_from_this()));
}

void HTTPSocket::Request::on_read_header(error_code ec, size_t)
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
    std::optional<RangeAsked> const asked = RangeAskedFor(resume_);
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
bool HTTPSocket::Request::placeBody(bool rest)
{
    if (!resume_)
        return true;
    uint64_t const at = rest ? resume_->from : 0;
    if (int const error = CutFileAt(fd_, at)) {
        fail(FileError, error);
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
void HTTPSocket::Request::redirect(std::string const& status, std::string_view location)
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

}
