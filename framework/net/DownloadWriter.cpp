/*
 * Copies incoming bytes into buffers borrowed from WriteBehind and queues them, through the
 * TapStage when there is one, whose callback hands each piece on to writer_ for the file.
 */
#include "DownloadWriter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fw {

DownloadWriter::DownloadWriter(int fd, size_t pieceSize, size_t inFlight, TapStage::Tap tap)
    : fd_(fd), writer_(pieceSize == 0 ? 1 : pieceSize, inFlight)
{
    if (tap)
        tap_ = std::make_unique<TapStage>(std::move(tap),
                                          [this](char* piece, size_t length) { writer_.write(fd_, piece, length); });
}

DownloadWriter::~DownloadWriter()
{
    finish();
}

void DownloadWriter::write(char const* bytes, size_t length)
{
    while (length > 0 && !failed()) {
        // Pieces are never larger than a buffer: 10000 bytes with 4096-byte buffers go as 4096,
        // 4096 and 1808, and a failure seen between pieces drops the rest.
        size_t const size = std::min(length, writer_.bufferSize());
        char* buffer = writer_.borrow();
        std::memcpy(buffer, bytes, size);
        if (tap_)
            tap_->pass(buffer, size);
        else
            writer_.write(fd_, buffer, size);
        bytes += size;
        length -= size;
    }
}

int DownloadWriter::finish()
{
    // The tap drains first, so its last pieces reach writer_ before writer_ finishes.
    if (tap_)
        tap_->finish();
    int const error = writer_.finish();
    if (error_ == 0)
        error_ = error;
    return error_;
}

bool DownloadWriter::failed()
{
    if (error_ == 0)
        error_ = writer_.error();
    return error_ != 0;
}

}
