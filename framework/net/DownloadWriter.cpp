#include "DownloadWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace fw {

namespace {

// The download is on the disk, or on its way there, by the time it is
// installed: the sync that makes the new game durable then waits for the
// game alone. A player's network is slower than the disk, so this costs the
// download nothing.
constexpr size_t kWriteBackEvery = 1 << 20;

}

DownloadWriter::DownloadWriter(int fd, size_t pieceSize, size_t inFlight, TapStage::Tap tap)
    : fd_(fd), writer_(pieceSize == 0 ? 1 : pieceSize, inFlight)
{
    writer_.startWriteBackEvery(kWriteBackEvery);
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
    // A thread that cannot be made (no room for its stack, the system's
    // limit) fails the download as a failed write does: this runs inside
    // the receiving, where an exception would end the process.
    try {
        // The writing thread before the tap's: the tap only hands over.
        writer_.start();
        while (length > 0 && !failed()) {
            size_t const size = std::min(length, writer_.bufferSize());
            char* buffer = writer_.borrow();
            std::memcpy(buffer, bytes, size);
            if (tap_) {
                try {
                    tap_->pass(buffer, size);
                } catch (...) {
                    writer_.giveBack(buffer);
                    throw;
                }
            } else {
                writer_.write(fd_, buffer, size);
            }
            bytes += size;
            length -= size;
        }
    } catch (std::system_error const& e) {
        if (error_ == 0)
            error_ = e.code().value() != 0 ? e.code().value() : EAGAIN;
    }
}

int DownloadWriter::finish()
{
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
