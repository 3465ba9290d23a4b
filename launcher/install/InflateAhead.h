#pragma once

// The walk's file entries inflated ahead of it on worker threads
// (zarvel::InflateWorkers), so that inflating and checking the next entries
// runs while the walk writes, names and keeps aside the current one on the
// main thread. The archive plug-in is not thread-safe and is not used here:
// the workers read the archive the way it does (the same minizip, the same
// file functions, stored entries past minizip), so an entry opens, reads
// and checks here exactly as it would there.

#include "ArchiveSurvey.h"
#include "InflateWorkers.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace tarnholt {

class InflateAhead {
public:
    // How an entry's data came out.
    enum class Outcome {
        Whole,      // every announced byte, and the CRC matched
        Unreadable, // the entry could not be opened (as OpenCurrentFile fails)
        Damaged,    // a read failed, or the data fell short or failed its CRC
    };
    using Piece = zarvel::InflatedPiece;

    // Over the archive at `path` whose entries `entries` lists (kept for the
    // object's life); at most `workers` workers, each with `pieces` pieces of
    // `pieceSize` bytes.
    InflateAhead(std::string path, ArchiveEntries const& entries, size_t workers, size_t pieceSize, size_t pieces);

    // The next piece of the file entry `index` (true), or false once its
    // data is all taken. Every file entry is asked for, in the archive's
    // order. Waits while the piece is inflated. Throws what stopped a worker
    // on this entry (std::bad_alloc).
    bool next(size_t index, Piece& piece);
    // Gives a piece back once it is written.
    void done(Piece const& piece) { workers_.giveBack(piece); }
    // How the entry came out, once next() has returned false for it.
    Outcome outcome(size_t index);
    // The entry's uncompressed size as the archive announces it.
    uint64_t size(size_t index) const { return entries_.size(index); }

private:
    ArchiveEntries const& entries_;
    // The file entries handed to the workers that the walk has not finished,
    // the one it is at first.
    std::deque<std::shared_ptr<zarvel::InflateJob>> ahead_;
    size_t nextToHand_ = 0;
    zarvel::InflateWorkers workers_;
};

}
