#pragma once

#include "TapStage.h"
#include "WriteBehind.h"

#include <cstddef>
#include <memory>

namespace fw {

// Writes a download's pieces to its file on a thread of its own, so the
// kernel's copy into the page cache runs while the next piece is being
// received rather than after it. Each piece is copied into a buffer of the
// writer's own: only plain bytes cross to the writing thread, never a
// string that the receiving side or an event handler may still hold.
//
// A tap, when given, sees every byte in order before it is written, on a
// thread of its own (TapStage): a hash of the download costs the receiving
// no time.
class DownloadWriter {
public:
    // At most `inFlight` buffers of `pieceSize` bytes wait to be tapped or
    // written.
    DownloadWriter(int fd, size_t pieceSize, size_t inFlight, TapStage::Tap tap = {});
    // Writes what is queued first.
    ~DownloadWriter();
    DownloadWriter(DownloadWriter const&) = delete;
    DownloadWriter& operator=(DownloadWriter const&) = delete;

    // Queues a copy of the bytes for writing; waits while every buffer is
    // queued. Nothing is queued once a write has failed.
    void write(char const* bytes, size_t length);
    // Waits until everything queued is tapped and written; the errno of the
    // first failed write, or 0. After a failure the pieces queued behind it are
    // dropped.
    int finish();
    bool failed();

private:
    int fd_;
    WriteBehind writer_;
    // Hands its pieces to writer_: made after it, so gone before it.
    std::unique_ptr<TapStage> tap_;
    // The first failure, kept past the finish that reported it.
    int error_ = 0;
};

}
