#pragma once

#include "UniqueFd.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fw {

// Writes buffers to files on a thread of its own, so that whatever fills the
// next buffer (inflating an archive entry) runs while the kernel copies the
// last one into the page cache. The writer owns its buffers: a caller
// borrows one, fills it and hands it back with the file it goes to; only
// plain bytes cross between the threads, and nothing of the caller's.
//
// Writes to one file go in the order they were handed over, each at the
// file's current position, so a file written from its start in whole buffers
// is written at multiples of the buffer size.
class WriteBehind {
public:
    // At most `buffers` buffers of `bufferSize` bytes each, made as they are
    // first borrowed; the thread starts with the first one handed over.
    WriteBehind(size_t bufferSize, size_t buffers);
    // Writes what is queued first.
    ~WriteBehind();
    WriteBehind(WriteBehind const&) = delete;
    WriteBehind& operator=(WriteBehind const&) = delete;

    size_t bufferSize() const { return bufferSize_; }
    // A buffer of bufferSize() bytes to fill; waits while every buffer is
    // queued.
    char* borrow();
    // Queues the first `length` bytes of a borrowed buffer for `fd`. When
    // the thread cannot be made, throws std::system_error with nothing
    // queued and the buffer given back.
    void write(int fd, char* buffer, size_t length);
    // Makes the thread now, where the caller can answer a failure to make
    // it (std::system_error), and not on another thread that hands work over.
    void start();
    // Gives back a borrowed buffer unwritten.
    void giveBack(char* buffer);
    // From now on, once `every` more bytes of a file were written here, the
    // kernel is asked to start writing the file's data out to the disk (and
    // is not waited for), so that a sync later finds little left to write.
    void startWriteBackEvery(size_t every);
    // Queues the same for the whole of a file, behind what is queued, then
    // closes `fd`: a descriptor of the caller's own for this (a dup), which
    // stays valid however long the queue is.
    void writeBack(base::UniqueFd fd);
    // Waits until everything queued is written; the errno of the first write
    // that failed since the last finish, or 0. Once one has failed, what was
    // queued behind it is dropped.
    int finish();
    // The errno of a write that has failed since the last finish, or 0,
    // without waiting: lets a caller stop filling buffers that would be
    // dropped.
    int error();

private:
    struct Job {
        int fd;
        char* buffer; // null: start the file's write-back and close fd
        size_t length;
        base::UniqueFd owned; // fd, for a write-back
    };
    // Queues a job, the thread made first: when it cannot be, throws
    // std::system_error with nothing queued, the buffer given back and a
    // descriptor of the job's own closed.
    void queue(Job job);
    void run();
    // start() with the lock held.
    void startLocked();
    // On the writing thread.
    void wrote(int fd, size_t length, size_t every);
    void startWriteBack(int fd);

    size_t bufferSize_;
    size_t buffers_;
    std::vector<std::unique_ptr<char[]>> storage_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char*> free_;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    int error_ = 0;
    // The writing thread's own: written since the last write-back was
    // started, and to which file.
    size_t writeBackEvery_ = 0;
    size_t sinceWriteBack_ = 0;
    int lastFd_ = -1;
    std::thread thread_;
};

}
