/*
 * Moves pieces from the caller's thread to one worker that runs the tap and then next on each, in
 * queue order. One mutex guards the queue, busy_ and stopping_, and one condition variable wakes
 * both the worker and finish, so each change to that state is followed by notify_all.
 */
#include "TapStage.h"

#include <utility>

namespace fw {

TapStage::TapStage(Tap tap, Next next) : tap_(std::move(tap)), next_(std::move(next)) {}

TapStage::~TapStage()
{
    if (!thread_.joinable())
        return;
    // Drains the queue first; the worker then wakes to stopping_ with an empty queue and returns.
    finish();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void TapStage::pass(char* piece, size_t length)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Made before the piece is queued: a thread that cannot be made
        // leaves nothing queued for a finish to wait on for ever.
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        queue_.push_back({piece, length});
    }
    changed_.notify_all();
}

void TapStage::finish()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void TapStage::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        Piece const piece = queue_.front();
        queue_.pop_front();
        // Keeps finish waiting while a popped piece is no longer queued but not yet passed on.
        busy_ = true;
        lock.unlock();

        tap_(piece.bytes, piece.length);
        next_(piece.bytes, piece.length);

        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}
