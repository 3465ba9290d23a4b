#pragma once

#include "String.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace fw {

// Writes a download's pieces to its file on a thread of its own, so the
// kernel's copy into the page cache runs while the next piece is being
// received rather than after it. The pieces are the very strings handed to
// ReceiveProgress: a piece is received straight into one, and its storage is
// used again once it is written and nobody else holds it.
//
// Only the thread that owns the writer touches reference counts; the writing
// thread reads a queued piece's bytes and nothing else.
class DownloadWriter {
public:
    // At most `inFlight` pieces of `pieceSize` bytes wait to be written.
    DownloadWriter(int fd, size_t pieceSize, size_t inFlight);
    ~DownloadWriter();
    DownloadWriter(DownloadWriter const&) = delete;
    DownloadWriter& operator=(DownloadWriter const&) = delete;

    // A piece of pieceSize bytes to receive into; waits while the most
    // pieces allowed are still queued.
    String blank();
    // Queues the piece's bytes for writing.
    void submit(String const& piece);
    // Waits until everything queued is written; the errno of the first
    // failed write, or 0. After a failure the pieces queued behind it are
    // dropped.
    int finish();
    bool failed();

private:
    void run();

    int fd_;
    size_t pieceSize_;
    size_t inFlight_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<HostString*> queue_;
    std::vector<HostString*> written_;
    bool busy_ = false;
    bool stopping_ = false;
    int error_ = 0;
    std::thread thread_;
};

}
