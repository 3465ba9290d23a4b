/*
 * A writer thread drains a queue of filled chunk buffers: acquire takes a free buffer, submit
 * queues it with its fd and size, run writes it and returns it to free_, and finish waits until
 * nothing is queued or in flight, then hands back the first error. One mutex and condition
 * variable guard all shared state, and both sides wait on it, hence notify_all.
 */
#include "WriteBehind.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <unistd.h>

namespace ditto {

WriteBehind::WriteBehind(size_t chunkSize, size_t writeSize, size_t buffers)
    : chunkSize_(chunkSize), writeSize_(writeSize)
{
    for (size_t i = 0; i < buffers; ++i) {
        storage_.push_back(std::make_unique<char[]>(chunkSize));
        free_.push_back(storage_.back().get());
    }
    thread_ = std::thread([this] { run(); });
}

WriteBehind::~WriteBehind()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

char* WriteBehind::acquire()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty(); });
    char* buffer = free_.back();
    free_.pop_back();
    return buffer;
}

void WriteBehind::submit(int fd, char* buffer, size_t size)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Job{fd, buffer, size});
    }
    changed_.notify_all();
}

int WriteBehind::finish()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // busy_ covers the job run has already popped off the queue but is still writing.
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
    return std::exchange(error_, 0);
}

bool WriteBehind::failed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_ != 0;
}

void WriteBehind::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Stopping still drains the queue: the thread returns only once it is empty.
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        Job job = queue_.front();
        queue_.pop_front();
        // After a failure, left is 0, so the buffer goes straight back to free_ unwritten.
        bool skip = error_ != 0;
        busy_ = true;
        lock.unlock();

        int error = 0;
        const char* data = job.buffer;
        size_t left = skip ? 0 : job.size;
        while (left > 0) {
            ssize_t written = ::write(job.fd, data, std::min(left, writeSize_));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            data += written;
            left -= static_cast<size_t>(written);
        }

        lock.lock();
        // Only the first error is kept; finish resets it to 0.
        if (error != 0 && error_ == 0)
            error_ = error;
        free_.push_back(job.buffer);
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace ditto
