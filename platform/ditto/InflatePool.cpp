/*
 * Starts pthread workers as jobs arrive, each pulling jobs from one FIFO queue and inflating the
 * entry through a ZipArchive reader of its own. For each piece, room lends the worker one of its
 * own bounded buffers, the reader fills it, and take appends it to the job's ready list; the
 * writing thread drains that list with nextPiece and hands each buffer back with giveBack. One
 * mutex guards the queue, the jobs' shared fields and every worker's free list. stopJob and the
 * destructor cut short a worker's wait for a buffer.
 */
#include "InflatePool.h"

#include "Diagnostics.h"
#include "ZipArchive.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <utility>

namespace ditto {

namespace {

// A worker runs minizip and zlib and little else: a small stack keeps the
// address space of many workers small too.
constexpr size_t workerStack = 256 * 1024;

} // namespace

// Its buffers are created on demand up to buffers_, then cycle between free, held and a job's
// ready list; each buffer is owned by storage throughout.
struct InflatePool::Worker {
    InflatePool* pool = nullptr;
    pthread_t thread{};
    std::unique_ptr<ZipArchive> archive;
    std::vector<std::unique_ptr<char[]>> storage;
    std::vector<char*> free;
    char* held = nullptr; // taken for the piece being inflated
    std::condition_variable bufferFreed;
    bool waiting = false; // for a buffer
};

InflatePool::InflatePool(std::string archivePath, size_t workers, size_t bufferSize, size_t buffers)
    : archivePath_(std::move(archivePath))
    , maxWorkers_(std::max<size_t>(workers, 1))
    , bufferSize_(bufferSize)
    , buffers_(std::max<size_t>(buffers, 1))
{
}

// Setting stopping_ under the lock and waking each worker's buffer wait and every idle wait means
// no worker can sleep through it, so every join returns.
InflatePool::~InflatePool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (auto& worker : workers_)
            worker->bufferFreed.notify_one();
    }
    jobArrived_.notify_all();
    for (auto& worker : workers_)
        ::pthread_join(worker->thread, nullptr);
}

size_t InflatePool::defaultWorkers()
{
    // One thread writes everything: past four workers it is what everyone
    // waits for, on half-deflated archives too (measured with 1, 2, 4 and 8
    // on eight cores), and more only add threads and buffers.
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
}

void InflatePool::submit(std::shared_ptr<InflateJob> job)
{
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
        // More jobs waiting than idle workers to take them: another worker,
        // while there may be more.
        if (queue_.size() > idle_ && workers_.size() < maxWorkers_)
            startWorker();
        // idle_ counts only workers already waiting; a worker started just above takes the job on
        // its own once it gets the lock.
        notify = idle_ > 0;
    }
    if (notify)
        jobArrived_.notify_one();
}

void InflatePool::startWorker()
{
    auto worker = std::make_unique<Worker>();
    worker->pool = this;
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, workerStack);
    int error = ::pthread_create(
        &worker->thread, &attributes,
        [](void* self) -> void* {
            auto* worker = static_cast<Worker*>(self);
            worker->pool->run(*worker);
            return nullptr;
        },
        worker.get());
    ::pthread_attr_destroy(&attributes);
    // With workers_ empty there is nobody to take the queued job, so this is thrown out of submit.
    if (error != 0) {
        // The workers there are will do: only without any is there nobody
        // to inflate.
        if (workers_.empty())
            throw std::system_error(error, std::generic_category(), "cannot start a worker");
        return;
    }
    workers_.push_back(std::move(worker));
}

void InflatePool::run(Worker& worker)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // idle_ is counted only while waiting, which is what submit compares the queue against to
        // decide on a new worker.
        while (queue_.empty() && !stopping_) {
            ++idle_;
            jobArrived_.wait(lock);
            --idle_;
        }
        // Checked before the queue: jobs still queued when the pool stops are never started.
        if (stopping_)
            return;
        std::shared_ptr<InflateJob> job = std::move(queue_.front());
        queue_.pop_front();
        // Inflating runs unlocked; room, take and finishJob relock for each shared step.
        lock.unlock();
        try {
            inflate(worker, *job);
        } catch (...) {
            // The reader may be in any state: the next job gets a new one.
            worker.archive.reset();
            // finishJob records the exception so that nextPiece rethrows it on the writing thread.
            finishJob(*job, false, {}, std::current_exception());
        }
        lock.lock();
    }
}

void InflatePool::inflate(Worker& worker, InflateJob& job)
{
    std::string error;
    if (!worker.archive)
        worker.archive = ZipArchive::reopen(archivePath_, error);
    if (!worker.archive || !worker.archive->goTo(job.position, error)) {
        finishJob(job, false, quoteName(job.name) + ": cannot read: " + error, nullptr);
        return;
    }
    std::string failure;
    bool complete = worker.archive->readEntryData(
        job.name, job.size, [&] { return room(worker, job); },
        [&](size_t size, std::string&) { return take(worker, job, size); }, failure);
    finishJob(job, complete, std::move(failure), nullptr);
}

std::span<char> InflatePool::room(Worker& worker, InflateJob& job)
{
    // A buffer lent by an earlier call and not yet passed to take is lent again.
    if (worker.held)
        return {worker.held, bufferSize_};
    std::unique_lock<std::mutex> lock(mutex_);
    // Example: with buffers_ 3, a worker's first three calls each create a buffer; the fourth,
    // with all three unreturned, waits for giveBack.
    if (worker.free.empty() && worker.storage.size() < buffers_) {
        // Made as first needed: a worker of small entries needs one.
        worker.storage.push_back(std::make_unique_for_overwrite<char[]>(bufferSize_));
        worker.free.push_back(worker.storage.back().get());
    }
    while (worker.free.empty() && !job.stop && !stopping_) {
        worker.waiting = true;
        worker.bufferFreed.wait(lock);
        worker.waiting = false;
    }
    // An empty span tells the reader there is no room for more of this job.
    if (job.stop || stopping_)
        return {};
    worker.held = worker.free.back();
    worker.free.pop_back();
    return {worker.held, bufferSize_};
}

bool InflatePool::take(Worker& worker, InflateJob& job, size_t size)
{
    bool notify = false;
    bool wanted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The held buffer moves to the job, so the next room call takes a new one.
        job.ready.push_back({std::exchange(worker.held, nullptr), size, &worker});
        notify = awaited_ == &job;
        // False tells the reader to stop once the writer has called stopJob or the pool is
        // stopping.
        wanted = !job.stop && !stopping_;
    }
    if (notify)
        pieceReady_.notify_one();
    return wanted;
}

void InflatePool::finishJob(InflateJob& job, bool complete, std::string failure, std::exception_ptr thrown)
{
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job.done = true;
        job.complete = complete;
        job.failure = std::move(failure);
        job.thrown = std::move(thrown);
        notify = awaited_ == &job;
    }
    if (notify)
        pieceReady_.notify_one();
}

bool InflatePool::nextPiece(InflateJob& job, InflatedPiece& piece)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Checked before pieces still queued: once a worker threw, the rest of its data is not
        // handed out.
        if (job.thrown)
            std::rethrow_exception(job.thrown);
        if (!job.ready.empty()) {
            piece = job.ready.front();
            job.ready.pop_front();
            return true;
        }
        if (job.done)
            return false;
        // awaited_ lets take and finishJob wake this thread only for the job it waits on.
        awaited_ = &job;
        pieceReady_.wait(lock);
        awaited_ = nullptr;
    }
}

void InflatePool::giveBack(const InflatedPiece& piece)
{
    auto* worker = static_cast<Worker*>(piece.owner);
    std::unique_lock<std::mutex> lock(mutex_);
    worker->free.push_back(piece.data);
    // Only a worker blocked in room is woken; the lock is released before notifying, so it does
    // not wake straight into a held mutex.
    if (worker->waiting) {
        lock.unlock();
        worker->bufferFreed.notify_one();
    }
}

void InflatePool::stopJob(InflateJob& job)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A job does not record its worker, so every worker's buffer wait is woken; the others see
    // their own job unchanged and wait again.
    job.stop = true;
    for (auto& worker : workers_)
        worker->bufferFreed.notify_one();
}

} // namespace ditto
