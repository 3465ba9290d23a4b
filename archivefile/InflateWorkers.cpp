/*
 * Runs worker threads that each keep their own minizip reader over the archive, step it forward to
 * a job's entry and inflate that entry into a few pieces of their own, while one taker thread
 * pulls the pieces in order with next and hands them back with giveBack. Every queue, piece list,
 * flag and counter is guarded by mutex_. Idle workers wait on jobArrived_, a worker with no free
 * piece waits on its own freed, and the taker waits on pieceReady_ for the job named in awaited_.
 * Workers start only from submit, one per call at most, as the queue outgrows the idle ones.
 */
#include "InflateWorkers.h"

#include "BufferedArchiveFile.h"
#include "StoredEntry.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <pthread.h>
#include <system_error>
#include <utility>

namespace zarvel {

namespace {

// A worker runs minizip and zlib and little else: a small stack keeps the
// address space of several small too.
constexpr size_t kWorkerStack = 256 * 1024;

}

// `storage` owns every piece the worker has made, and `free` lists those not handed out; `waiting`
// tells giveBack whether a notify is needed.
struct InflateWorkers::Worker {
    InflateWorkers* owner = nullptr;
    pthread_t thread{};
    unzFile archive = nullptr;
    // minizip only steps forward, so a job with a lower index than this makes inflate reopen the
    // archive.
    uint64_t at = 0; // the entry the reader stands at
    std::vector<std::unique_ptr<char[]>> storage;
    std::vector<char*> free;
    std::condition_variable freed;
    bool waiting = false; // for a piece

    ~Worker() { reset(); }
    void reset()
    {
        if (archive)
            unzClose(archive);
        archive = nullptr;
    }
};

InflateWorkers::InflateWorkers(std::string path, size_t workers, size_t pieceSize, size_t pieces, size_t windowSize)
    : path_(std::move(path))
    , maxWorkers_(std::max<size_t>(workers, 1))
    , pieceSize_(pieceSize)
    , pieces_(std::max<size_t>(pieces, 1))
    , windowSize_(windowSize)
{
}

// `stopping_` is set under the lock, so a worker waiting for a job or for a piece sees it on
// waking and returns, and every thread is then joined.
InflateWorkers::~InflateWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (auto& worker : workers_)
            worker->freed.notify_one();
    }
    jobArrived_.notify_all();
    for (auto& worker : workers_)
        ::pthread_join(worker->thread, nullptr);
}

void InflateWorkers::submit(std::shared_ptr<InflateJob> job)
{
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
        // More jobs waiting than idle workers to take them: another worker,
        // while there may be more.
        if (queue_.size() > idle_ && workers_.size() < maxWorkers_)
            startWorker();
        // A worker started just above needs no notify: it blocks on the lock submit holds and then
        // finds the queue non-empty before it ever waits.
        notify = idle_ > 0;
    }
    if (notify)
        jobArrived_.notify_one();
}

void InflateWorkers::startWorker()
{
    auto worker = std::make_unique<Worker>();
    worker->owner = this;
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, kWorkerStack);
    // The thread gets the raw Worker; the unique_ptr in workers_ keeps it alive until the
    // destructor has joined the thread.
    int const error = ::pthread_create(
        &worker->thread, &attributes,
        [](void* self) -> void* {
            auto* worker = static_cast<Worker*>(self);
            worker->owner->run(*worker);
            return nullptr;
        },
        worker.get());
    ::pthread_attr_destroy(&attributes);
    if (error != 0) {
        // The workers there are will do: only without any is there nobody
        // to inflate.
        if (workers_.empty())
            throw std::system_error(error, std::generic_category(), "cannot start a worker");
        return;
    }
    workers_.push_back(std::move(worker));
}

void InflateWorkers::run(Worker& worker)
{
    // The lock is held throughout except around inflate, and `idle_` counts only the workers
    // inside the wait.
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (queue_.empty() && !stopping_) {
            ++idle_;
            jobArrived_.wait(lock);
            --idle_;
        }
        // Checked before taking a job, so jobs still queued at shutdown are never finished.
        if (stopping_)
            return;
        std::shared_ptr<InflateJob> job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            inflate(worker, *job);
        } catch (...) {
            // The reader may be in any state: the next job gets a new one.
            worker.reset();
            // next rethrows this to the taker; the stage and status say nothing more.
            finish(*job, InflateJob::Stage::Read, 0, std::current_exception());
        }
        lock.lock();
    }
}

void InflateWorkers::inflate(Worker& worker, InflateJob& job)
{
    using Stage = InflateJob::Stage;
    // Forward from where this worker's reader stands, as the jobs come.
    if (!worker.archive || worker.at > job.index) {
        worker.reset();
        worker.archive = OpenBufferedArchive(path_.c_str(), windowSize_);
        if (!worker.archive)
            return finish(job, Stage::Open, UNZ_ERRNO, nullptr);
        worker.at = 0;
        if (int const status = unzGoToFirstFile(worker.archive); status != UNZ_OK)
            return finish(job, Stage::Open, status, nullptr);
    }
    for (; worker.at < job.index; ++worker.at)
        if (int const status = unzGoToNextFile(worker.archive); status != UNZ_OK)
            return finish(job, Stage::Open, status == UNZ_END_OF_LIST_OF_FILE ? UNZ_BADZIPFILE : status, nullptr);

    // As the archive bundle opens an entry without a password: stored and
    // deflated entries only (minizip would hand out a bzip2 entry still
    // compressed), a stored one read past minizip.
    int method = -1;
    int level = 0;
    if (int const status = unzOpenCurrentFile2(worker.archive, &method, &level, 0); status != UNZ_OK)
        return finish(job, Stage::Open, status, nullptr);
    if (method != 0 && method != Z_DEFLATED) {
        unzCloseCurrentFile(worker.archive);
        return finish(job, Stage::Open, UNZ_BADZIPFILE, nullptr);
    }
    // Null for a deflated entry, or when For declines a stored one; minizip's unzReadCurrentFile
    // then reads it.
    std::unique_ptr<StoredEntry> stored = method == 0 ? StoredEntry::For(worker.archive) : nullptr;
    // Closed whatever happens, before the next entry is opened.
    struct OpenEntry {
        unzFile archive;
        StoredEntry* stored;
        bool open = true;
        int close()
        {
            open = false;
            return stored ? stored->Close() : unzCloseCurrentFile(archive);
        }
        ~OpenEntry()
        {
            if (open)
                close();
        }
    } entry{worker.archive, stored.get()};

    // No more than the entry announces, as minizip reads no more either.
    uint64_t read = 0;
    while (read < job.size) {
        char* buffer = room(worker, job);
        // room gives null only when the job was stopped or the workers are stopping.
        if (!buffer)
            return finish(job, Stage::Read, 0, nullptr);
        // For example, an entry of 40,000 bytes with 16,384-byte pieces is read as 16,384, 16,384
        // and 7,232.
        auto const want = static_cast<unsigned>(std::min<uint64_t>(pieceSize_, job.size - read));
        int const n = stored ? stored->Read(reinterpret_cast<unsigned char*>(buffer), want)
                             : unzReadCurrentFile(worker.archive, buffer, want);
        // An unused buffer goes back to the free list. A zero read ends the loop early, leaving
        // `read` short of the size so that whole() fails.
        if (n <= 0) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                worker.free.push_back(buffer);
            }
            if (n < 0)
                return finish(job, Stage::Read, n, nullptr);
            break;
        }
        read += static_cast<uint64_t>(n);
        // The piece is already queued when false comes back; only the reading stops.
        if (!take(worker, job, buffer, static_cast<size_t>(n)))
            return finish(job, Stage::Read, 0, nullptr);
    }
    // minizip checks the CRC on closing once every announced byte was read.
    finish(job, Stage::Close, entry.close(), nullptr);
}

char* InflateWorkers::room(Worker& worker, InflateJob& job)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Pieces are allocated lazily, up to `pieces_`, once all made pieces are out.
    if (worker.free.empty() && worker.storage.size() < pieces_) {
        // Made as first needed: a worker of small entries needs one.
        worker.storage.push_back(std::make_unique_for_overwrite<char[]>(pieceSize_));
        worker.free.push_back(worker.storage.back().get());
    }
    // Woken by giveBack, by stop and by the destructor; a wake for another job's stop just loops
    // back into the wait.
    while (worker.free.empty() && !job.stop && !stopping_) {
        worker.waiting = true;
        worker.freed.wait(lock);
        worker.waiting = false;
    }
    if (job.stop || stopping_)
        return nullptr;
    char* buffer = worker.free.back();
    worker.free.pop_back();
    return buffer;
}

bool InflateWorkers::take(Worker& worker, InflateJob& job, char* buffer, size_t size)
{
    bool notify = false;
    bool wanted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The worker goes with the piece, so that giveBack can find the free list it belongs to.
        job.ready.push_back({buffer, size, &worker});
        job.read += size;
        // Only the taker waiting on this very job needs waking.
        notify = awaited_ == &job;
        wanted = !job.stop && !stopping_;
    }
    if (notify)
        pieceReady_.notify_one();
    return wanted;
}

void InflateWorkers::finish(InflateJob& job, InflateJob::Stage stage, int status, std::exception_ptr thrown)
{
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Once `done` is set and `ready` is drained, next returns false.
        job.done = true;
        job.stage = stage;
        job.status = status;
        job.thrown = std::move(thrown);
        notify = awaited_ == &job;
    }
    if (notify)
        pieceReady_.notify_one();
}

bool InflateWorkers::next(InflateJob& job, InflatedPiece& piece)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A thrown exception is rethrown even while pieces of the job are still unread.
        if (job.thrown)
            std::rethrow_exception(job.thrown);
        if (!job.ready.empty()) {
            piece = job.ready.front();
            job.ready.erase(job.ready.begin());
            return true;
        }
        if (job.done)
            return false;
        // A single taker is assumed: `awaited_` names the one job that take and finish wake it
        // for.
        awaited_ = &job;
        pieceReady_.wait(lock);
        awaited_ = nullptr;
    }
}

void InflateWorkers::giveBack(InflatedPiece const& piece)
{
    auto* worker = static_cast<Worker*>(piece.owner);
    std::unique_lock<std::mutex> lock(mutex_);
    // The piece rejoins its maker's free list, and the lock is dropped before the notify so the
    // woken worker can take it at once.
    worker->free.push_back(const_cast<char*>(piece.data));
    if (worker->waiting) {
        lock.unlock();
        worker->freed.notify_one();
    }
}

void InflateWorkers::stop(InflateJob& job)
{
    std::lock_guard<std::mutex> lock(mutex_);
    job.stop = true;
    // The job does not name its worker, so every worker is woken; only the one in room for this
    // job sees `stop` and gives up.
    for (auto& worker : workers_)
        worker->freed.notify_one();
}

}
