#include "WritePipeline.h"

#include "Diagnostics.h"
#include "EntryWriter.h"
#include "InflateWorkers.h"
#include "ZipArchive.h"

namespace ditto {

namespace {

// The writing thread is woken once this many operations wait (or the
// reading thread is done or waits): small entries come in batches of this
// size. Waking it for every operation took as long, but with three to five
// times the context switches on 20,000 small files, which a busy machine
// pays for.
constexpr size_t wakeAfter = 64;

} // namespace

WritePipeline::WritePipeline(EntryWriter& writer, zarvel::InflateWorkers& workers, size_t maxQueued)
    : writer_(writer), workers_(workers), maxQueued_(maxQueued)
{
    thread_ = std::thread([this] { run(); });
}

WritePipeline::~WritePipeline()
{
    // Unwinding from the reading thread: what is queued is still done, so
    // the messages before the exception are printed and a file cut short
    // stays with the EntryWriter, which removes it.
    stop();
}

void WritePipeline::push(WriteOperation operation)
{
    bool notify = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        rethrowWriterFailure();
        while (queue_.size() >= maxQueued_) {
            if (writerWaiting_) {
                writerWaiting_ = false;
                workArrived_.notify_one();
            }
            readerWaiting_ = true;
            roomMade_.wait(lock);
            rethrowWriterFailure();
        }
        queue_.push_back(std::move(operation));
        if (writerWaiting_ && queue_.size() >= wakeAfter) {
            writerWaiting_ = false;
            notify = true;
        }
    }
    if (notify)
        workArrived_.notify_one();
}

void WritePipeline::report(std::string message)
{
    WriteOperation operation;
    operation.kind = WriteOperation::Kind::Report;
    operation.failure = std::move(message);
    push(std::move(operation));
}

void WritePipeline::rethrowWriterFailure() const
{
    if (writerFailure_)
        std::rethrow_exception(writerFailure_);
}

void WritePipeline::finish()
{
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    rethrowWriterFailure();
}

void WritePipeline::stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workArrived_.notify_one();
    thread_.join();
}

void WritePipeline::run()
{
    try {
        work();
    } catch (...) {
        // Left uncaught it would end the process with std::terminate; the
        // reading thread throws it again instead, and unwinding there
        // removes the file this thread was writing.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            writerFailure_ = std::current_exception();
            readerWaiting_ = false;
        }
        roomMade_.notify_one();
    }
}

void WritePipeline::work()
{
    std::deque<WriteOperation> batch;
    for (;;) {
        bool notify = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (queue_.empty() && !stopping_) {
                writerWaiting_ = true;
                workArrived_.wait(lock);
            }
            writerWaiting_ = false;
            if (queue_.empty())
                return;
            batch.swap(queue_);
            notify = std::exchange(readerWaiting_, false);
        }
        if (notify)
            roomMade_.notify_one();
        for (WriteOperation& operation : batch)
            execute(operation);
        batch.clear();
    }
}

void WritePipeline::execute(WriteOperation& operation)
{
    using Kind = WriteOperation::Kind;
    switch (operation.kind) {
    case Kind::Folder:
        writer_.makeFolder(operation.name, operation.components, operation.permissions, operation.mtime);
        break;
    case Kind::File:
        writeFile(operation);
        break;
    case Kind::Symlink:
        writer_.makeSymlink(operation.name, operation.components, operation.target, operation.mtime);
        break;
    case Kind::Report:
        ditto::report(operation.failure);
        break;
    }
}

void WritePipeline::writeFile(WriteOperation& operation)
{
    zarvel::InflateJob& job = *operation.job;
    // Once its file has failed, the rest of an entry need not be inflated;
    // the writer has said why. What was inflated already goes back unwritten.
    bool writing = writer_.beginFile(operation.name, operation.components, operation.permissions, operation.mtime);
    if (!writing)
        workers_.stop(job);
    zarvel::InflatedPiece piece;
    while (workers_.next(job, piece)) {
        if (writing && !writer_.writeFile(piece.data, piece.size)) {
            writing = false;
            workers_.stop(job);
        }
        workers_.giveBack(piece);
    }
    // An entry whose data failed is dropped, never left under its name; the
    // writer says why, in its place among the other entries' messages.
    std::string const failure = InflateFailure(job);
    writer_.endFile(job.whole(), failure.empty() ? failure : operation.name + ": " + failure);
    operation.job.reset();
}

} // namespace ditto
