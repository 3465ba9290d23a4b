#include "WritePipeline.h"

#include "Diagnostics.h"
#include "EntryWriter.h"

namespace ditto {

namespace {

// The writing thread is woken before this many operations wait, even when
// no buffer has filled up: entries without data (folders, links, empty
// files) come in batches of this size. Waking it for every operation took
// as long, but with three to five times the context switches on 20,000
// small files, which a busy machine pays for.
constexpr size_t wakeAfter = 64;

} // namespace

WritePipeline::WritePipeline(EntryWriter& writer, size_t bufferSize, size_t buffers, size_t granule,
                             size_t maxQueued)
    : writer_(writer), bufferSize_(bufferSize), granule_(granule), maxQueued_(maxQueued)
{
    for (size_t i = 0; i < buffers; ++i) {
        storage_.push_back(std::make_unique<char[]>(bufferSize));
        free_.push_back(storage_.back().get());
    }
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
    enqueue(std::move(operation), false);
}

void WritePipeline::report(std::string message)
{
    WriteOperation operation;
    operation.kind = WriteOperation::Kind::Report;
    operation.failure = std::move(message);
    enqueue(std::move(operation), false);
}

void WritePipeline::rethrowWriterFailure() const
{
    if (writerFailure_)
        std::rethrow_exception(writerFailure_);
}

std::span<char> WritePipeline::room()
{
    if (current_ && bufferSize_ - used_ < granule_) {
        WriteOperation release;
        release.kind = WriteOperation::Kind::ReleaseBuffer;
        release.data = current_;
        current_ = nullptr;
        // A full buffer is worth a wake-up.
        enqueue(std::move(release), true);
    }
    if (!current_) {
        current_ = acquire();
        used_ = 0;
    }
    size_t size = (bufferSize_ - used_) / granule_ * granule_;
    return {current_ + used_, size};
}

void WritePipeline::submitData(uint64_t entry, size_t count)
{
    WriteOperation data;
    data.kind = WriteOperation::Kind::Data;
    data.entry = entry;
    data.data = current_ + used_;
    data.size = count;
    used_ += count;
    enqueue(std::move(data), false);
}

void WritePipeline::enqueue(WriteOperation&& operation, bool wake)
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
        if (writerWaiting_ && (wake || queue_.size() >= wakeAfter)) {
            writerWaiting_ = false;
            notify = true;
        }
    }
    if (notify)
        workArrived_.notify_one();
}

char* WritePipeline::acquire()
{
    std::unique_lock<std::mutex> lock(mutex_);
    rethrowWriterFailure();
    while (free_.empty()) {
        // Whatever the writing thread has not been woken for yet is what
        // frees a buffer.
        if (writerWaiting_) {
            writerWaiting_ = false;
            workArrived_.notify_one();
        }
        readerWaiting_ = true;
        roomMade_.wait(lock);
        rethrowWriterFailure();
    }
    char* buffer = free_.back();
    free_.pop_back();
    return buffer;
}

void WritePipeline::giveBack(char* buffer)
{
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(buffer);
        notify = std::exchange(readerWaiting_, false);
    }
    if (notify)
        roomMade_.notify_one();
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
    case Kind::BeginFile:
        if (!writer_.beginFile(operation.name, operation.components, operation.permissions, operation.mtime))
            failedEntry_.store(operation.entry, std::memory_order_release);
        break;
    case Kind::Data:
        if (!writer_.writeFile(operation.data, operation.size))
            failedEntry_.store(operation.entry, std::memory_order_release);
        break;
    case Kind::EndFile:
        writer_.endFile(operation.complete, operation.failure);
        break;
    case Kind::Symlink:
        writer_.makeSymlink(operation.name, operation.components, operation.target, operation.mtime);
        break;
    case Kind::Report:
        ditto::report(operation.failure);
        break;
    case Kind::ReleaseBuffer:
        giveBack(const_cast<char*>(operation.data));
        break;
    }
}

} // namespace ditto
