#include "WriteBehind.h"

#include "WriteAll.h"

namespace fw {

WriteBehind::WriteBehind(size_t bufferSize, size_t buffers)
    : bufferSize_(bufferSize)
    , buffers_(buffers == 0 ? 1 : buffers)
{
}

WriteBehind::~WriteBehind()
{
    if (!thread_.joinable())
        return;
    finish();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

char* WriteBehind::borrow()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Made when first needed: a writer that is never used costs nothing.
    if (free_.empty() && storage_.size() < buffers_) {
        storage_.push_back(std::make_unique_for_overwrite<char[]>(bufferSize_));
        return storage_.back().get();
    }
    changed_.wait(lock, [this] { return !free_.empty(); });
    char* buffer = free_.back();
    free_.pop_back();
    return buffer;
}

void WriteBehind::write(int fd, char* buffer, size_t length)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The thread first: work queued for a thread that could not be made
        // would be waited for for ever.
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (...) {
                free_.push_back(buffer);
                throw;
            }
        }
        queue_.push_back({fd, buffer, length});
    }
    changed_.notify_all();
}

void WriteBehind::giveBack(char* buffer)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(buffer);
    }
    changed_.notify_all();
}

int WriteBehind::finish()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
    int const error = error_;
    error_ = 0;
    return error;
}

int WriteBehind::error()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void WriteBehind::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        Job const job = queue_.front();
        queue_.pop_front();
        bool const skip = error_ != 0;
        busy_ = true;
        lock.unlock();

        int const error = skip ? 0 : WriteAll(job.fd, job.buffer, job.length);

        lock.lock();
        if (error != 0 && error_ == 0)
            error_ = error;
        free_.push_back(job.buffer);
        busy_ = false;
        changed_.notify_all();
    }
}

}
