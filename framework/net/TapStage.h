#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace fw {

// Runs a tap over pieces on a thread of its own, in the order they are handed
// over, and passes each piece on once the tap has seen it. A download's hash
// runs here, beside both the receiving and the writing: one core could not
// hash at the speed of a loopback transfer and write too.
class TapStage {
public:
    // The tap runs on the stage's thread and must not throw.
    using Tap = std::function<void(char const*, size_t)>;
    using Next = std::function<void(char*, size_t)>;

    // The thread starts with the first piece.
    TapStage(Tap tap, Next next);
    // Passes on what is queued first.
    ~TapStage();
    TapStage(TapStage const&) = delete;
    TapStage& operator=(TapStage const&) = delete;

    // Queues a piece; it stays the caller's to keep alive until passed on.
    void pass(char* piece, size_t length);
    // Waits until every piece handed over has been passed on.
    void finish();

private:
    struct Piece {
        char* bytes;
        size_t length;
    };
    void run();

    Tap tap_;
    Next next_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}
