#pragma once

#include "WriteOperation.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace ditto {

class EntryWriter;

// The writing half of an extraction. The thread that reads and inflates the
// archive queues operations; a thread of its own carries them out through an
// EntryWriter, strictly in the order queued, so file system calls run while
// the next entries are inflated. The writing thread takes everything queued
// at each wake-up, and is woken only once a buffer's worth of work (or a
// batch of operations) is waiting, so small entries don't cost a wake-up
// each.
//
// Memory stays bounded: file data is inflated straight into a few buffers
// that go round, and the queue holds a bounded number of operations; the
// reading thread waits when either runs out.
//
// An exception on the writing thread stops it and is thrown again on the
// reading thread by its next call here, so it never waits for a writer
// that is gone, and the extraction ends the way any exception ends it.
class WritePipeline {
public:
    // `buffers` buffers of `bufferSize` bytes; room() hands out multiples of
    // `granule` bytes. The reading thread waits once `maxQueued` operations
    // are queued.
    WritePipeline(EntryWriter& writer, size_t bufferSize, size_t buffers, size_t granule, size_t maxQueued);
    ~WritePipeline();
    WritePipeline(const WritePipeline&) = delete;
    WritePipeline& operator=(const WritePipeline&) = delete;

    // Queues an operation other than Data and ReleaseBuffer.
    void push(WriteOperation operation);
    // Queues a message, printed after everything queued before it.
    void report(std::string message);
    // Space to inflate a file's next piece into, at least `granule` bytes.
    std::span<char> room();
    // Queues the first `count` bytes of the last room() as the next piece
    // of `entry`'s file.
    void submitData(uint64_t entry, size_t count);
    // Whether writing `entry`'s file has failed, so reading the rest of its
    // data is wasted. May lag: a false answer says nothing.
    bool entryFailed(uint64_t entry) const { return failedEntry_.load(std::memory_order_acquire) == entry; }
    // Waits until everything queued is done and stops the writing thread;
    // throws what the writing thread threw.
    void finish();

private:
    void enqueue(WriteOperation&& operation, bool wake);
    // With mutex_ held: throws the writing thread's exception, if any.
    void rethrowWriterFailure() const;
    // Carries out what is queued and joins the writing thread.
    void stop();
    void work();
    char* acquire();
    void giveBack(char* buffer);
    void run();
    void execute(WriteOperation& operation);

    EntryWriter& writer_;
    size_t bufferSize_;
    size_t granule_;
    size_t maxQueued_;
    std::vector<std::unique_ptr<char[]>> storage_;

    // Reading thread only: the buffer being filled and how much of it is queued.
    char* current_ = nullptr;
    size_t used_ = 0;

    std::mutex mutex_;
    std::condition_variable workArrived_; // the writing thread waits on it
    std::condition_variable roomMade_;    // the reading thread waits on it
    std::deque<WriteOperation> queue_;
    std::vector<char*> free_;
    bool writerWaiting_ = false;
    bool readerWaiting_ = false;
    bool stopping_ = false;
    std::exception_ptr writerFailure_; // what ended the writing thread

    std::atomic<uint64_t> failedEntry_{0};
    std::thread thread_;
};

} // namespace ditto
