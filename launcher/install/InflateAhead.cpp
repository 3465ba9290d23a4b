#include "InflateAhead.h"

#include "BufferedArchiveFile.h"
#include "StoredEntry.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <exception>
#include <pthread.h>
#include <system_error>

namespace tarnholt {

namespace {

// A worker runs minizip and zlib and little else.
constexpr size_t kWorkerStack = 128 * 1024;
// A worker's reader mostly reads an entry's data, which minizip asks for in
// 16 KiB; small windows keep the launcher's memory small.
constexpr size_t kWorkerWindow = 16 * 1024;
// How far ahead of the walk a worker may take an entry: entries without data
// need no piece, and each taken entry costs a little memory until the walk
// gets there.
constexpr size_t kMostAhead = 64;

}

// The archive as one worker reads it, at the entry `at`.
struct InflateAhead::Worker {
    InflateAhead* owner = nullptr;
    pthread_t thread{};
    unzFile archive = nullptr;
    size_t at = 0;
    std::vector<std::unique_ptr<char[]>> storage;
    std::vector<char*> free;
    std::condition_variable freed; // the worker waits on it for a piece or a job
    bool waiting = false;

    ~Worker()
    {
        if (archive)
            unzClose(archive);
    }
    void reset()
    {
        if (archive)
            unzClose(archive);
        archive = nullptr;
    }
};

InflateAhead::InflateAhead(std::string path, ArchiveEntries const& entries, size_t workers, size_t pieceSize,
                           size_t pieces)
    : path_(std::move(path))
    , entries_(entries)
    , maxWorkers_(std::max<size_t>(workers, 1))
    , pieceSize_(pieceSize)
    , pieces_(std::max<size_t>(pieces, 1))
{
}

InflateAhead::~InflateAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (auto& worker : workers_)
            worker->freed.notify_one();
    }
    for (auto& worker : workers_)
        ::pthread_join(worker->thread, nullptr);
}

void InflateAhead::startWorkers()
{
    while (workers_.size() < maxWorkers_) {
        auto worker = std::make_unique<Worker>();
        worker->owner = this;
        pthread_attr_t attributes;
        ::pthread_attr_init(&attributes);
        ::pthread_attr_setstacksize(&attributes, kWorkerStack);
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
            // The workers there are will do; without any, nobody inflates.
            if (workers_.empty())
                throw std::system_error(error, std::generic_category(), "cannot start a thread");
            return;
        }
        workers_.push_back(std::move(worker));
    }
}

InflateAhead::Job& InflateAhead::jobOf(size_t index)
{
    return jobs_[index];
}

void InflateAhead::run(Worker& worker)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The next file entry, not too far ahead of the walk.
        while (nextToTake_ < entries_.count() && entries_.folder(nextToTake_))
            ++nextToTake_;
        if (stopping_ || nextToTake_ >= entries_.count())
            return;
        if (nextToTake_ >= asked_ + kMostAhead) {
            worker.waiting = true;
            worker.freed.wait(lock);
            worker.waiting = false;
            continue;
        }
        size_t const index = nextToTake_++;
        Job& job = jobOf(index);
        lock.unlock();
        try {
            inflate(worker, index, job);
        } catch (...) {
            // The reader may be in any state: the next entry gets a new one.
            worker.reset();
            finish(job, Outcome::Damaged, std::current_exception());
        }
        lock.lock();
    }
}

void InflateAhead::inflate(Worker& worker, size_t index, Job& job)
{
    // Forward from where this worker's reader stands, as the walk goes.
    if (!worker.archive || worker.at > index) {
        worker.reset();
        worker.archive = zarvel::OpenBufferedArchive(path_.c_str(), kWorkerWindow);
        if (!worker.archive || unzGoToFirstFile(worker.archive) != UNZ_OK)
            return finish(job, Outcome::Unreadable, nullptr);
        worker.at = 0;
    }
    for (; worker.at < index; ++worker.at)
        if (unzGoToNextFile(worker.archive) != UNZ_OK)
            return finish(job, Outcome::Unreadable, nullptr);

    // Opened as the archive plug-in opens an entry without a password: only
    // stored and deflated entries, a stored one read past minizip.
    int method = -1;
    int level = 0;
    if (unzOpenCurrentFile2(worker.archive, &method, &level, 0) != UNZ_OK)
        return finish(job, Outcome::Unreadable, nullptr);
    if (method != 0 && method != Z_DEFLATED) {
        unzCloseCurrentFile(worker.archive);
        return finish(job, Outcome::Unreadable, nullptr);
    }
    std::unique_ptr<zarvel::StoredEntry> stored = method == 0 ? zarvel::StoredEntry::For(worker.archive) : nullptr;
    struct Close {
        unzFile archive;
        std::unique_ptr<zarvel::StoredEntry>& stored;
        bool open = true;
        int close()
        {
            open = false;
            return stored ? stored->Close() : unzCloseCurrentFile(archive);
        }
        ~Close()
        {
            if (open)
                close();
        }
    } entry{worker.archive, stored};

    // No more than the entry announces, as the walk asks for no more.
    uint64_t const size = entries_.size(index);
    uint64_t read = 0;
    while (read < size) {
        char* buffer = room(worker);
        if (!buffer)
            return finish(job, Outcome::Damaged, nullptr);
        auto const want = static_cast<unsigned>(std::min<uint64_t>(pieceSize_, size - read));
        int const n = stored ? stored->Read(reinterpret_cast<unsigned char*>(buffer), want)
                             : unzReadCurrentFile(worker.archive, buffer, want);
        if (n <= 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            worker.free.push_back(buffer);
            break;
        }
        read += static_cast<uint64_t>(n);
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job.ready.push_back({buffer, static_cast<size_t>(n), &worker});
            wake = waiting_;
        }
        if (wake)
            changed_.notify_one();
    }
    // minizip checks the CRC on closing once every announced byte was read.
    bool const whole = entry.close() == UNZ_OK && read == size;
    finish(job, whole ? Outcome::Whole : Outcome::Damaged, nullptr);
}

char* InflateAhead::room(Worker& worker)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (worker.free.empty() && worker.storage.size() < pieces_) {
        // Made as first needed: small entries need one.
        worker.storage.push_back(std::make_unique_for_overwrite<char[]>(pieceSize_));
        return worker.storage.back().get();
    }
    while (worker.free.empty() && !stopping_) {
        worker.waiting = true;
        worker.freed.wait(lock);
        worker.waiting = false;
    }
    if (stopping_)
        return nullptr;
    char* buffer = worker.free.back();
    worker.free.pop_back();
    return buffer;
}

void InflateAhead::finish(Job& job, Outcome outcome, std::exception_ptr thrown)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job.done = true;
        job.outcome = outcome;
        job.thrown = std::move(thrown);
        wake = waiting_;
    }
    if (wake)
        changed_.notify_one();
}

bool InflateAhead::next(size_t index, Piece& piece)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (workers_.empty())
        startWorkers();
    if (index > asked_) {
        // The workers may go further ahead.
        asked_ = index;
        for (auto& worker : workers_)
            if (worker->waiting)
                worker->freed.notify_one();
    }
    // Taken by a worker by now, or soon: it waits for no one but the walk.
    for (;;) {
        auto found = jobs_.find(index);
        if (found != jobs_.end()) {
            Job& job = found->second;
            if (job.thrown)
                std::rethrow_exception(job.thrown);
            if (!job.ready.empty()) {
                piece = job.ready.front();
                job.ready.pop_front();
                return true;
            }
            if (job.done)
                return false;
        }
        waiting_ = true;
        changed_.wait(lock);
        waiting_ = false;
    }
}

void InflateAhead::done(Piece const& piece)
{
    auto* worker = static_cast<Worker*>(piece.owner);
    std::unique_lock<std::mutex> lock(mutex_);
    worker->free.push_back(const_cast<char*>(piece.data));
    if (worker->waiting) {
        lock.unlock();
        worker->freed.notify_one();
    }
}

InflateAhead::Outcome InflateAhead::outcome(size_t index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = jobs_.find(index);
    if (found == jobs_.end())
        return Outcome::Damaged;
    Outcome const result = found->second.outcome;
    jobs_.erase(found);
    return result;
}

}
