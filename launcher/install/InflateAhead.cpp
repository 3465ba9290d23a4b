#include "InflateAhead.h"

#include "BufferedArchiveFile.h"

namespace tarnholt {

namespace {

// How many file entries are handed to the workers ahead of the walk: each
// costs a little memory until the walk gets there, and entries without data
// need no piece to wait for.
constexpr size_t kMostAhead = 32;
// A worker's reader mostly reads an entry's data, which minizip asks for in
// 16 KiB; small windows keep the launcher's memory small.
constexpr size_t kWorkerWindow = 16 * 1024;

}

InflateAhead::InflateAhead(std::string path, ArchiveEntries const& entries, size_t workers, size_t pieceSize,
                           size_t pieces)
    : entries_(entries)
    , workers_(std::move(path), workers, pieceSize, pieces, kWorkerWindow)
{
}

bool InflateAhead::next(size_t index, Piece& piece)
{
    while (ahead_.size() < kMostAhead && nextToHand_ < entries_.count()) {
        size_t const entry = nextToHand_++;
        if (entries_.folder(entry))
            continue;
        auto job = std::make_shared<zarvel::InflateJob>();
        job->index = entry;
        job->size = entries_.size(entry);
        workers_.submit(job);
        ahead_.push_back(std::move(job));
    }
    // The walk meets the file entries in this order: the one it asks for is
    // the first, unless it was never handed over.
    if (ahead_.empty() || ahead_.front()->index != index)
        return false;
    return workers_.next(*ahead_.front(), piece);
}

InflateAhead::Outcome InflateAhead::outcome(size_t index)
{
    if (ahead_.empty() || ahead_.front()->index != index)
        return Outcome::Damaged;
    std::shared_ptr<zarvel::InflateJob> const job = std::move(ahead_.front());
    ahead_.pop_front();
    if (job->whole())
        return Outcome::Whole;
    return job->stage == zarvel::InflateJob::Stage::Open ? Outcome::Unreadable : Outcome::Damaged;
}

}
