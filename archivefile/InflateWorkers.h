// Entries of one archive inflated on worker threads, several at once, while
// one thread takes their data in the archive's order: ditto's writer, and
// the launcher's walk. Each worker has a reader of its own over the archive
// (minizip is one reader a handle) and opens, reads and checks an entry as
// the archive bundle does: stored and deflated entries only, a stored one
// read past minizip, the CRC checked on closing once every announced byte
// was read.
//
// Memory stays bounded: each worker inflates into a few pieces of its own
// and waits while they are all untaken or unreturned. Jobs are taken in the
// order they were handed over and pieces returned in it, so the job its
// taker waits for always goes on: whoever inflates it holds no piece of a
// later one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zarvel {

// A piece of an entry's data in a buffer of the worker that made it; given
// back once used.
struct InflatedPiece {
    char const* data = nullptr;
    size_t size = 0;
    void* owner = nullptr;
};

// One entry to inflate. `index` (its place in the central directory) and
// `size` (its announced uncompressed size) are set before it is handed over
// and only read afterwards; the rest is the workers' to tell, through
// InflateWorkers.
struct InflateJob {
    enum class Stage { Open, Read, Close };

    uint64_t index = 0;
    uint64_t size = 0;

    // Under the workers' lock.
    std::vector<InflatedPiece> ready; // inflated, in order, not yet taken
    bool done = false;                // nothing more will come
    bool stop = false;                // its taker wants no more of it
    Stage stage = Stage::Open;        // how far it got: where it failed, if it did
    int status = 0;                   // minizip's status there (UNZ_CRCERROR from the close)
    uint64_t read = 0;                // bytes inflated
    std::exception_ptr thrown;        // what stopped the worker in the middle of it

    // Every announced byte read, and the CRC matched.
    bool whole() const { return done && !stop && status == 0 && read == size && stage == Stage::Close; }
};

class InflateWorkers {
public:
    // Over the archive at `path`; at most `workers` workers, each with
    // `pieces` pieces of `pieceSize` bytes, reading through windows of
    // `windowSize` bytes. Workers start as jobs arrive.
    InflateWorkers(std::string path, size_t workers, size_t pieceSize, size_t pieces, size_t windowSize);
    // Stops the workers; jobs not yet done are left undone.
    ~InflateWorkers();
    InflateWorkers(InflateWorkers const&) = delete;
    InflateWorkers& operator=(InflateWorkers const&) = delete;

    // Queues a job; never waits. Jobs come in the order of their indexes.
    void submit(std::shared_ptr<InflateJob> job);
    // The job's next piece (true), or false once it is done and every piece
    // taken. Waits while neither. Throws what stopped its worker.
    bool next(InflateJob& job, InflatedPiece& piece);
    // Gives a taken piece back to the worker that made it.
    void giveBack(InflatedPiece const& piece);
    // The rest of the job's data is not wanted: its worker stops reading it.
    void stop(InflateJob& job);

private:
    struct Worker;
    void startWorker();
    void run(Worker& worker);
    void inflate(Worker& worker, InflateJob& job);
    char* room(Worker& worker, InflateJob& job);
    bool take(Worker& worker, InflateJob& job, char* buffer, size_t size);
    void finish(InflateJob& job, InflateJob::Stage stage, int status, std::exception_ptr thrown);

    std::string path_;
    size_t maxWorkers_;
    size_t pieceSize_;
    size_t pieces_;
    size_t windowSize_;

    std::mutex mutex_;
    std::condition_variable jobArrived_; // idle workers wait on it
    std::condition_variable pieceReady_; // the taker waits on it
    std::deque<std::shared_ptr<InflateJob>> queue_;
    std::vector<std::unique_ptr<Worker>> workers_;
    size_t idle_ = 0;
    InflateJob const* awaited_ = nullptr; // the job the taker waits for
    bool stopping_ = false;
};

}
