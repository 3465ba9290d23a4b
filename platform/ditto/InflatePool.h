#pragma once

#include "InflateJob.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ditto {

// Workers that inflate whole file entries at once, each with a reader of
// its own over the archive, while one writing thread takes the entries'
// data in archive order. Entries are independent, so an archive of many
// files keeps every core busy; memory stays bounded, since each worker
// inflates into a few buffers of its own and waits while they are all
// unwritten.
//
// Jobs are taken in the order they were handed out, and a worker's buffers
// are freed in that order too, so the entry the writer waits for always
// goes on: whoever inflates it holds no buffer of a later entry.
//
// Workers are started as jobs arrive, up to the limit; an exception on a
// worker ends its job and is thrown again to whoever takes the job's data.
class InflatePool {
public:
    // At most `workers` workers, each with `buffers` buffers of `bufferSize`
    // bytes, reading the archive at `archivePath`.
    InflatePool(std::string archivePath, size_t workers, size_t bufferSize, size_t buffers);
    // Stops the workers; jobs not yet done are left undone.
    ~InflatePool();
    InflatePool(const InflatePool&) = delete;
    InflatePool& operator=(const InflatePool&) = delete;

    // Queues a job; never waits.
    void submit(std::shared_ptr<InflateJob> job);

    // For the writing thread: the job's next piece (true), or false once the
    // job is done and every piece taken. Waits while neither. Throws what
    // stopped the job's worker.
    bool nextPiece(InflateJob& job, InflatedPiece& piece);
    // Gives a taken piece back to the worker that made it.
    void giveBack(const InflatedPiece& piece);
    // The rest of the job's data is not wanted: its worker stops reading it.
    void stopJob(InflateJob& job);

    // How many workers as a rule: one a core, up to four.
    static size_t defaultWorkers();

private:
    struct Worker;
    void startWorker();
    void run(Worker& worker);
    void inflate(Worker& worker, InflateJob& job);
    std::span<char> room(Worker& worker, InflateJob& job);
    bool take(Worker& worker, InflateJob& job, size_t size);
    void finishJob(InflateJob& job, bool complete, std::string failure, std::exception_ptr thrown);

    std::string archivePath_;
    size_t maxWorkers_;
    size_t bufferSize_;
    size_t buffers_;

    std::mutex mutex_;
    std::condition_variable jobArrived_; // idle workers wait on it
    std::condition_variable pieceReady_; // the writing thread waits on it
    std::deque<std::shared_ptr<InflateJob>> queue_;
    std::vector<std::unique_ptr<Worker>> workers_;
    size_t idle_ = 0;
    const InflateJob* awaited_ = nullptr; // the job the writing thread waits for
    bool stopping_ = false;
};

} // namespace ditto
