/*
 * One background thread drains a queue of jobs. Each job is either a buffer to write to a
 * descriptor, or a request to start write-back on a descriptor and then close it. Callers borrow
 * buffers, fill them and queue them, and the thread puts each buffer back on the free list once
 * handled, so the buffer count bounds memory. One mutex guards the free list, queue, busy flag,
 * stop flag and first error. Every change is announced with notify_all, so waiting callers and the
 * thread all wake.
 */
#include "WriteBehind.h"

#include "WriteAll.h"

#include <fcntl.h>
#include <utility>

namespace fw {

WriteBehind::WriteBehind(size_t bufferSize, size_t buffers)
    : bufferSize_(bufferSize)
    , buffers_(buffers == 0 ? 1 : buffers)
{
}

WriteBehind::~WriteBehind()
{
    // A writer whose thread never started has nothing queued, because queue makes the thread
    // before it pushes a job.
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
    // Every buffer is made and all are out: this waits for giveBack or the thread to return one.
    changed_.wait(lock, [this] { return !free_.empty(); });
    char* buffer = free_.back();
    free_.pop_back();
    return buffer;
}

void WriteBehind::write(int fd, char* buffer, size_t length)
{
    queue(Job{fd, buffer, length, {}});
}

void WriteBehind::queue(Job job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The thread first: work queued for a thread that could not be made
        // would be waited for for ever.
        try {
            startLocked();
        } catch (...) {
            if (job.buffer != nullptr)
                free_.push_back(job.buffer);
            throw;
        }
        queue_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void WriteBehind::start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    startLocked();
}

void WriteBehind::startLocked()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void WriteBehind::startWriteBackEvery(size_t every)
{
    std::lock_guard<std::mutex> lock(mutex_);
    writeBackEvery_ = every;
}

void WriteBehind::writeBack(base::UniqueFd fd)
{
    int const raw = fd.get();
    queue(Job{raw, nullptr, 0, std::move(fd)});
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
        // The queue can only be empty here when stopping, so everything queued is drained before
        // the thread exits.
        if (queue_.empty())
            return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Read under the lock: after a failure, later buffers are dropped, but write-back jobs
        // still run so that their descriptors close.
        bool const skip = error_ != 0;
        size_t const every = writeBackEvery_;
        // busy_ keeps finish waiting while this job runs with the lock released, since the queue
        // already looks empty.
        busy_ = true;
        lock.unlock();

        int error = 0;
        if (job.buffer == nullptr) {
            startWriteBack(job.fd);
            job.owned.reset();
            lastFd_ = -1;
        } else if (!skip && (error = WriteAll(job.fd, job.buffer, job.length)) == 0)
            wrote(job.fd, job.length, every);

        lock.lock();
        if (error != 0 && error_ == 0)
            error_ = error;
        if (job.buffer != nullptr)
            free_.push_back(job.buffer);
        busy_ = false;
        changed_.notify_all();
    }
}

void WriteBehind::wrote(int fd, size_t length, size_t every)
{
    if (every == 0)
        return;
    // Switching files restarts the count. For example, with every at 8 MiB, four 2 MiB writes to
    // one file start a write-back on the fourth.
    if (fd != lastFd_)
        sinceWriteBack_ = 0;
    lastFd_ = fd;
    sinceWriteBack_ += length;
    if (sinceWriteBack_ >= every)
        startWriteBack(fd);
}

void WriteBehind::startWriteBack(int fd)
{
    // Only a start: what is written out already or on its way is not
    // waited for. A failure here changes nothing of what the sync that
    // follows will do.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    sinceWriteBack_ = 0;
}

}
