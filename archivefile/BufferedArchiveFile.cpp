#include "BufferedArchiveFile.h"

#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvel {

namespace {

// Reads are aligned down to this, so a window starts on a page boundary.
constexpr uint64_t kAlignment = 4096;

// Reads up to this size are copied byte by byte.
constexpr uLong kFewBytes = 8;

struct Window {
    unsigned char* bytes = nullptr;
    uint64_t start = 0;
    size_t length = 0;  // valid bytes; 0 for an empty window
    uint64_t lastUse = 0;
};

}

// Two windows: one follows the central directory, the other the entry
// being read, and a walk that alternates between them reads each once.
struct ArchiveFile {
    // The archive this file serves once OpenBufferedArchive has it; until
    // then OpenBufferedArchive owns the object, afterwards the close frees it.
    unzFile owner = nullptr;
    base::UniqueFd fd;
    uint64_t size = 0;
    size_t windowSize = kArchiveWindowSize;
    uint64_t position = 0;
    uint64_t clock = 0;
    int error = 0;
    Window windows[2];
    Window* recent = nullptr; // the window used last
    // The byte at `position` and the end of its window, while that is the
    // window used last; both null otherwise. minizip reads a header's fields
    // a byte or two at a time, some 400 reads an entry: these serve them
    // without a search or 64-bit sums.
    unsigned char const* cursor = nullptr;
    unsigned char const* cursorEnd = nullptr;
};

namespace {

// The file under each archive OpenBufferedArchive opened, for the reads
// that bypass minizip. ditto opens archives on another thread than its
// writer's, so the table is shared under a lock.
struct OpenFiles {
    std::mutex lock;
    std::unordered_map<unzFile, ArchiveFile*> byArchive;
};

// Never destroyed: an archive may still be closed while statics go.
OpenFiles& openFiles()
{
    static OpenFiles* const files = new OpenFiles;
    return *files;
}

// Points the cursor at `position` in the window used last, or nowhere.
void Aim(ArchiveFile& file)
{
    Window const* window = file.recent;
    file.cursor = file.cursorEnd = nullptr;
    if (!window || file.position < window->start || file.position - window->start > window->length)
        return;
    file.cursor = window->bytes + static_cast<size_t>(file.position - window->start);
    file.cursorEnd = window->bytes + window->length;
}

// Closes the file and frees its windows; the object itself stays.
void Shut(ArchiveFile& file)
{
    file.fd.reset();
    for (Window& window : file.windows) {
        std::free(window.bytes);
        window = Window{};
    }
    file.recent = nullptr;
    file.cursor = file.cursorEnd = nullptr;
}

// Fills `window` with the archive's bytes from `offset` on; false with the
// errno kept on a failed read.
bool Load(ArchiveFile& file, Window& window, uint64_t offset)
{
    if (!window.bytes) {
        window.bytes = static_cast<unsigned char*>(std::malloc(file.windowSize));
        if (!window.bytes) {
            file.error = ENOMEM;
            return false;
        }
    }
    uint64_t const start = offset - offset % kAlignment;
    size_t length = 0;
    while (length < file.windowSize) {
        ssize_t const n = ::pread(file.fd.get(), window.bytes + length, file.windowSize - length,
                                  static_cast<off_t>(start + length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            window.length = 0;
            file.error = errno;
            return false;
        }
        if (n == 0)
            break;
        length += static_cast<size_t>(n);
    }
    window.start = start;
    window.length = length;
    return true;
}

// The window that holds the byte at `offset`, loading the one used least
// recently when none does; null at the end of the file or on an error.
Window* WindowAt(ArchiveFile& file, uint64_t offset)
{
    Window* found = nullptr;
    for (Window& window : file.windows)
        if (window.length > 0 && offset >= window.start && offset - window.start < window.length)
            found = &window;
    if (!found) {
        if (offset >= file.size)
            return nullptr;
        Window* oldest = &file.windows[0];
        for (Window& window : file.windows)
            if (window.lastUse < oldest->lastUse)
                oldest = &window;
        if (!Load(file, *oldest, offset) || oldest->length == 0 || offset - oldest->start >= oldest->length)
            return nullptr;
        found = oldest;
    }
    found->lastUse = ++file.clock;
    file.recent = found;
    return found;
}

// Opens into the object OpenBufferedArchive hands over as `opaque`.
voidpf ZCALLBACK OpenFile(voidpf opaque, void const* filename, int mode)
{
    auto* file = static_cast<ArchiveFile*>(opaque);
    if (!file || !filename || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    base::UniqueFd fd(::open(static_cast<char const*>(filename), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return nullptr;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    file->fd = std::move(fd);
    file->size = static_cast<uint64_t>(st.st_size);
    return file;
}

// Whatever the cursor cannot give: found or loaded window by window.
[[gnu::noinline]] uLong ReadThroughWindows(ArchiveFile& file, unsigned char* out, uLong size)
{
    uLong done = 0;
    while (done < size) {
        Window* window = WindowAt(file, file.position);
        if (!window)
            break;
        size_t const at = static_cast<size_t>(file.position - window->start);
        size_t const n = std::min<size_t>(size - done, window->length - at);
        std::memcpy(out + done, window->bytes + at, n);
        done += n;
        file.position += n;
    }
    Aim(file);
    return done;
}

uLong ZCALLBACK ReadFile(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto& file = *static_cast<ArchiveFile*>(stream);
    auto* out = static_cast<unsigned char*>(buffer);
    if (size <= static_cast<uLong>(file.cursorEnd - file.cursor)) {
        if (size <= kFewBytes) {
            for (uLong i = 0; i < size; ++i)
                out[i] = file.cursor[i];
        } else {
            std::memcpy(out, file.cursor, size);
        }
        file.cursor += size;
        file.position += size;
        return size;
    }
    return ReadThroughWindows(file, out, size);
}

uLong ZCALLBACK WriteFile(voidpf, voidpf, void const*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellFile(voidpf, voidpf stream) { return static_cast<ArchiveFile*>(stream)->position; }

long ZCALLBACK SeekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& file = *static_cast<ArchiveFile*>(stream);
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        file.position = offset;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        file.position += offset;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        file.position = file.size + offset;
        break;
    default:
        return -1;
    }
    Aim(file);
    return 0;
}

// minizip also closes the file of an archive it then refuses to open; that
// object is still OpenBufferedArchive's to free.
int ZCALLBACK CloseFile(voidpf, voidpf stream)
{
    auto* file = static_cast<ArchiveFile*>(stream);
    Shut(*file);
    if (!file->owner)
        return 0;
    {
        OpenFiles& files = openFiles();
        std::lock_guard<std::mutex> hold(files.lock);
        files.byArchive.erase(file->owner);
    }
    delete file;
    return 0;
}

int ZCALLBACK TestError(voidpf, voidpf stream) { return static_cast<ArchiveFile*>(stream)->error; }

void FillFunctions(zlib_filefunc64_def& functions, ArchiveFile* file)
{
    functions.zopen64_file = OpenFile;
    functions.zread_file = ReadFile;
    functions.zwrite_file = WriteFile;
    functions.ztell64_file = TellFile;
    functions.zseek64_file = SeekFile;
    functions.zclose_file = CloseFile;
    functions.zerror_file = TestError;
    functions.opaque = file;
}

}

unzFile OpenBufferedArchive(char const* path, size_t windowSize)
{
    if (!path)
        return nullptr;
    auto* file = new (std::nothrow) ArchiveFile;
    if (!file)
        return nullptr;
    file->windowSize = std::max<size_t>(windowSize, kAlignment);
    zlib_filefunc64_def functions;
    FillFunctions(functions, file);
    unzFile archive = unzOpen2_64(path, &functions);
    if (!archive) {
        Shut(*file);
        delete file;
        return nullptr;
    }
    file->owner = archive;
    OpenFiles& files = openFiles();
    std::lock_guard<std::mutex> hold(files.lock);
    files.byArchive[archive] = file;
    return archive;
}

ArchiveFile* BufferedFileOf(unzFile archive)
{
    OpenFiles& files = openFiles();
    std::lock_guard<std::mutex> hold(files.lock);
    auto const found = files.byArchive.find(archive);
    return found == files.byArchive.end() ? nullptr : found->second;
}

size_t ReadArchiveAt(ArchiveFile& file, uint64_t offset, void* buffer, size_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    if (size < file.windowSize) {
        file.position = offset;
        return ReadThroughWindows(file, out, size);
    }
    // A read this large gains nothing from a window: it goes straight into
    // the caller's buffer.
    size_t done = 0;
    while (done < size && offset + done < file.size) {
        ssize_t const n = ::pread(file.fd.get(), out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            file.error = errno;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    file.position = offset + done;
    Aim(file);
    return done;
}

}
