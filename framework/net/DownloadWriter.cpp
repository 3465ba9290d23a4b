#include "DownloadWriter.h"

#include "WriteAll.h"

namespace fw {

DownloadWriter::DownloadWriter(int fd, size_t pieceSize, size_t inFlight)
    : fd_(fd), pieceSize_(pieceSize), inFlight_(inFlight == 0 ? 1 : inFlight)
{
    thread_ = std::thread([this] { run(); });
}

DownloadWriter::~DownloadWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    for (HostString* piece : queue_)
        ReleaseHostString(piece);
    for (HostString* piece : written_)
        ReleaseHostString(piece);
}

String DownloadWriter::blank()
{
    std::vector<HostString*> written;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return queue_.size() + (busy_ ? 1 : 0) < inFlight_; });
        written.swap(written_);
    }
    // A written piece that only the writer still holds is as good as new.
    HostString* reuse = nullptr;
    for (HostString* piece : written) {
        if (!reuse && piece->refCount == 1)
            reuse = piece;
        else
            ReleaseHostString(piece);
    }
    if (!reuse)
        reuse = NewHostString(nullptr, static_cast<int32_t>(pieceSize_), kEncodingUTF8);
    SetHostStringLength(reuse, static_cast<int32_t>(pieceSize_));
    return String::Adopt(reuse);
}

void DownloadWriter::submit(String const& piece)
{
    HostString* s = piece.get();
    if (!s)
        return;
    RetainHostString(s);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(s);
    }
    changed_.notify_all();
}

int DownloadWriter::finish()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
    return error_;
}

bool DownloadWriter::failed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_ != 0;
}

void DownloadWriter::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        HostString* piece = queue_.front();
        queue_.pop_front();
        bool const skip = error_ != 0;
        busy_ = true;
        lock.unlock();

        int const error = skip ? 0 : WriteAll(fd_, piece->buffer + 1, static_cast<size_t>(piece->length));

        lock.lock();
        if (error != 0 && error_ == 0)
            error_ = error;
        written_.push_back(piece);
        busy_ = false;
        changed_.notify_all();
    }
}

}
