#include "HTTPRequest.h"

#include "EventLoop.h"
#include "FolderItem.h"
#include "ProgressCounts.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <utility>

namespace fw {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

}

// A body the parser has to decode (chunked), or a page: through the
// parser, a piece at a time.
void HTTPSocket::Request::readBody()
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

void HTTPSocket::Request::on_read_body(error_code ec, size_t)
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
void HTTPSocket::Request::startPlainBody()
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

void HTTPSocket::Request::readPlainBody()
{
    if (left_ == 0)
        return complete();
    piece_ = blankPiece();
    size_t const want = static_cast<size_t>(std::min<uint64_t>(kPieceSize, left_));
    socket_.async_read_some(net::buffer(const_cast<char*>(piece_.data()), want),
                            beast::bind_front_handler(&Request::on_read_plain, shared_from_this()));
}

void HTTPSocket::Request::on_read_plain(error_code ec, size_t size)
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

bool HTTPSocket::Request::takePlain(size_t size)
{
    if (left_ != kUntilEnd)
        left_ -= size;
    return take(size);
}

// Hands the first `size` bytes of the current piece to the writer and to
// ReceiveProgress; false when the request is over.
bool HTTPSocket::Request::take(size_t size)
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
String HTTPSocket::Request::blankPiece()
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

void HTTPSocket::Request::complete()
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

void HTTPSocket::Request::closeFile()
{
    // What arrived is in the file, whatever ended the request, and the
    // writer lets go of the file before it is closed.
    if (writer_)
        writer_->finish();
    writer_.reset();
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

}
