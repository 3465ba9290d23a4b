#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ditto {

// Writes a large file's data on a thread of its own, so the kernel's copy
// into the page cache runs while the next chunk is being inflated rather
// than after it. A few chunk buffers go round: the reader fills a free one,
// hands it over, and waits only when all of them are still being written.
class WriteBehind {
public:
    // Buffers of `chunkSize` bytes, each written in pieces of at most
    // `writeSize` bytes.
    WriteBehind(size_t chunkSize, size_t writeSize, size_t buffers);
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    size_t chunkSize() const { return chunkSize_; }
    // A buffer of chunkSize() bytes to fill; waits for one to come free.
    char* acquire();
    // Queues the first `size` bytes of an acquired buffer for writing to
    // `fd`; the buffer comes free once they are written.
    void submit(int fd, char* buffer, size_t size);
    // Waits until everything queued is written. The errno of the first
    // failed write since the last call, or 0; after a failure the writes
    // queued behind it are dropped.
    int finish();
    // Whether a write has failed since the last finish().
    bool failed();

private:
    struct Job {
        int fd;
        char* buffer;
        size_t size;
    };
    void run();

    size_t chunkSize_;
    size_t writeSize_;
    std::vector<std::unique_ptr<char[]>> storage_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::vector<char*> free_;
    bool busy_ = false;
    bool stopping_ = false;
    int error_ = 0;
    std::thread thread_;
};

} // namespace ditto
