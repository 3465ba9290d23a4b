#pragma once

// The walk's file entries inflated ahead of it on worker threads, each with
// a reader of its own over the archive, so that inflating and checking the
// next entries runs while the walk writes, names and keeps aside the current
// one on the main thread. The archive plug-in is not thread-safe and is not
// used here: the workers read the archive the way it does (the same minizip,
// the same file functions, stored entries past minizip), so an entry opens,
// reads and checks here exactly as it would there.
//
// Memory stays small and bounded, as the launcher's must: each worker
// inflates into a few pieces of its own and waits while they are all
// unconsumed. Entries are taken in the archive's order and pieces consumed
// in it, so the entry the walk waits for always goes on.

#include "ArchiveSurvey.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnholt {

class InflateAhead {
public:
    // How an entry's data came out.
    enum class Outcome {
        Whole,      // every announced byte, and the CRC matched
        Unreadable, // the entry could not be opened (as OpenCurrentFile fails)
        Damaged,    // a read failed, or the data fell short or failed its CRC
    };
    struct Piece {
        char const* data = nullptr;
        size_t size = 0;
        void* owner = nullptr;
    };

    // Over the archive at `path` whose entries `entries` lists (kept for the
    // object's life); at most `workers` workers, each with `pieces` pieces of
    // `pieceSize` bytes. Workers start with the first entry asked for.
    InflateAhead(std::string path, ArchiveEntries const& entries, size_t workers, size_t pieceSize, size_t pieces);
    // Stops the workers, whatever they were inflating.
    ~InflateAhead();
    InflateAhead(InflateAhead const&) = delete;
    InflateAhead& operator=(InflateAhead const&) = delete;

    // The next piece of the file entry `index` (true), or false once its
    // data is all taken. Every file entry is asked for, in the archive's
    // order. Waits while the piece is inflated. Throws what stopped a worker
    // on this entry (std::bad_alloc).
    bool next(size_t index, Piece& piece);
    // Gives a piece back once it is written.
    void done(Piece const& piece);
    // How the entry came out, once next() has returned false for it.
    Outcome outcome(size_t index);
    // The entry's uncompressed size as the archive announces it.
    uint64_t size(size_t index) const { return entries_.size(index); }

private:
    struct Worker;
    struct Job {
        std::deque<Piece> ready;
        bool done = false;
        Outcome outcome = Outcome::Damaged;
        std::exception_ptr thrown;
    };
    void startWorkers();
    void run(Worker& worker);
    void inflate(Worker& worker, size_t index, Job& job);
    char* room(Worker& worker);
    void finish(Job& job, Outcome outcome, std::exception_ptr thrown);
    // With mutex_ held: the job of `index`, made when first met.
    Job& jobOf(size_t index);

    std::string path_;
    ArchiveEntries const& entries_;
    size_t maxWorkers_;
    size_t pieceSize_;
    size_t pieces_;

    std::mutex mutex_;
    std::condition_variable changed_; // the walk waits on it
    std::vector<std::unique_ptr<Worker>> workers_;
    std::map<size_t, Job> jobs_; // taken by a worker, until the walk has its outcome
    size_t nextToTake_ = 0;      // the next entry a worker takes
    size_t asked_ = 0;           // the entry the walk asked for last
    bool waiting_ = false; // the walk waits
    bool stopping_ = false;
};

}
