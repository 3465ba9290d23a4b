#pragma once

#include "WriteOperation.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace zarvel {
class InflateWorkers;
}

namespace ditto {

class EntryWriter;

// The writing half of an extraction. The thread that reads the archive
// queues operations; a thread of its own carries them out through an
// EntryWriter, strictly in the order queued, so file system calls run while
// the next entries are read and inflated. A file's data comes from the
// worker that inflates it, piece by piece as it is made. The
// writing thread takes everything queued at each wake-up, and is woken only
// once a batch of operations is waiting, so small entries don't cost a
// wake-up each.
//
// Memory stays bounded: the queue holds a bounded number of operations and
// the reading thread waits when it is full; the workers bound the data.
//
// An exception on the writing thread (its own, or a worker's thrown again
// there) stops it and is thrown again on the reading thread by its next call
// here, so it never waits for a writer that is gone, and the extraction ends
// the way any exception ends it.
class WritePipeline {
public:
    // The reading thread waits once `maxQueued` operations are queued.
    WritePipeline(EntryWriter& writer, zarvel::InflateWorkers& workers, size_t maxQueued);
    ~WritePipeline();
    WritePipeline(const WritePipeline&) = delete;
    WritePipeline& operator=(const WritePipeline&) = delete;

    // Queues an operation.
    void push(WriteOperation operation);
    // Queues a message, printed after everything queued before it.
    void report(std::string message);
    // Waits until everything queued is done and stops the writing thread;
    // throws what the writing thread threw.
    void finish();

private:
    // With mutex_ held: throws the writing thread's exception, if any.
    void rethrowWriterFailure() const;
    // Carries out what is queued and joins the writing thread.
    void stop();
    void work();
    void run();
    void execute(WriteOperation& operation);
    void writeFile(WriteOperation& operation);

    EntryWriter& writer_;
    zarvel::InflateWorkers& workers_;
    size_t maxQueued_;

    std::mutex mutex_;
    std::condition_variable workArrived_; // the writing thread waits on it
    std::condition_variable roomMade_;    // the reading thread waits on it
    std::deque<WriteOperation> queue_;
    bool writerWaiting_ = false;
    bool readerWaiting_ = false;
    bool stopping_ = false;
    std::exception_ptr writerFailure_; // what ended the writing thread

    std::thread thread_;
};

} // namespace ditto
