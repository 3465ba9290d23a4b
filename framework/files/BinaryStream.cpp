/*
 * Wraps a stdio FILE opened from a descriptor as a BinaryStream. Create and Open produce the
 * descriptor, and FromDescriptor hands it to fdopen. Every read and write goes through stream(),
 * which raises once Close has cleared file_, and through turn(), which seeks when switching
 * between reading and writing. Integers are big-endian, reads past the end fill with zeros, and
 * each write is flushed at once.
 */
#include "BinaryStream.h"

#include "FolderItem.h"
#include "UniqueFd.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <utility>

namespace fw {

namespace {

Ref<BinaryStream> FromDescriptor(base::UniqueFd fd, char const* mode)
{
    std::FILE* file = ::fdopen(fd.get(), mode);
    if (!file)
        RaiseIOException(errno, "cannot open the file");
    fd.release(); // the stream's now
    return New<BinaryStream>(file);
}

}

ClassInfo const& BinaryStream::Class()
{
    static ClassInfo const info("BinaryStream", &Object::Class());
    return info;
}

BinaryStream::BinaryStream(std::FILE* file)
    : file_(file)
{
}

BinaryStream::~BinaryStream()
{
    if (file_)
        std::fclose(file_);
}

Ref<BinaryStream> BinaryStream::Create(FolderItem* file, bool overwrite)
{
    FolderItem& item = NonNil(file);
    base::UniqueFd fd(item.openForWriting(!overwrite));
    if (!fd.valid())
        RaiseIOException(item.LastErrorCode(), "cannot create " + item.path());
    // r+b allows both reading and writing on the new file.
    Ref<BinaryStream> stream = FromDescriptor(std::move(fd), "r+b");
    // Each write is flushed anyway: without a buffer it is one system call
    // straight from the caller's bytes, as for FolderItem::CreateBinaryFile.
    std::setvbuf(stream->file_, nullptr, _IONBF, 0);
    return stream;
}

Ref<BinaryStream> BinaryStream::Open(FolderItem* file, bool readWrite)
{
    FolderItem& item = NonNil(file);
    // O_CLOEXEC keeps the descriptor from being inherited by programs this process executes.
    base::UniqueFd fd(::open(item.path().c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC));
    if (!fd.valid())
        RaiseIOException(errno, "cannot open " + item.path());
    return FromDescriptor(std::move(fd), readWrite ? "r+b" : "rb");
}

int16_t BinaryStream::ReadInt16()
{
    unsigned char bytes[2];
    read(bytes, sizeof bytes);
    // Bytes FF FE give 0xFFFE, which is -2.
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] << 8 | bytes[1]));
}

bool BinaryStream::ReadBoolean()
{
    unsigned char byte;
    read(&byte, 1);
    return byte != 0;
}

void BinaryStream::WriteInt16(int16_t value)
{
    auto const v = static_cast<uint16_t>(value);
    unsigned char const bytes[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v & 0xFF)};
    write(bytes, sizeof bytes);
}

void BinaryStream::WriteBoolean(bool value)
{
    unsigned char const byte = value ? 1 : 0;
    write(&byte, 1);
}

void BinaryStream::Write(String const& data)
{
    write(data.data(), static_cast<size_t>(data.length()));
}

void BinaryStream::Close()
{
    std::FILE* const file = file_;
    // file_ is cleared first, so the stream counts as closed even when fclose fails, and a second
    // Close finds nothing to close.
    file_ = nullptr;
    // Some file systems report a failed write only here.
    if (file && std::fclose(file) != 0)
        RaiseIOException(errno, "cannot close the file");
}

std::FILE* BinaryStream::stream()
{
    if (!file_)
        RaiseIOException(EBADF, "the stream is closed");
    return file_;
}

void BinaryStream::turn(Direction to)
{
    // A seek by zero from the current position moves nothing but lets the stream switch direction.
    if (direction_ != Direction::None && direction_ != to)
        ::fseeko(file_, 0, SEEK_CUR);
    direction_ = to;
}

void BinaryStream::read(void* into, size_t n)
{
    std::FILE* file = stream();
    turn(Direction::Reading);
    size_t const got = std::fread(into, 1, n, file);
    if (got == n)
        return;
    int const error = std::ferror(file) ? errno : 0;
    // Resets the end-of-file and error flags so the next call starts afresh.
    std::clearerr(file);
    if (error)
        RaiseIOException(error, "cannot read the file");
    // With one byte 12 left, ReadInt16 gets 12 00, that is 4608.
    std::memset(static_cast<unsigned char*>(into) + got, 0, n - got);
}

void BinaryStream::write(void const* from, size_t n)
{
    std::FILE* file = stream();
    turn(Direction::Writing);
    // With n of 0, fwrite is skipped but the flush still runs.
    if ((n == 0 || std::fwrite(from, 1, n, file) == n) && std::fflush(file) == 0)
        return;
    int const error = errno;
    std::clearerr(file);
    RaiseIOException(error, "cannot write the file");
}

}
