// UnZipDWK: one zip archive open for reading, over minizip's unzip interface.
// Every method hands minizip the object's current Handle, 0 included, and
// minizip answers a 0 handle with UNZ_PARAMERROR.
#include "ArchiveClasses.h"
#include "BufferedArchiveFile.h"
#include "EncryptedEntry.h"
#include "EntryPosition.h"
#include "FileNameSearch.h"
#include "FolderItemPaths.h"
#include "OpenEntryReaders.h"
#include "StoredEntry.h"

#include <cstdlib>
#include <memory>

namespace zarvel {

namespace {

ArchiveData& dataOf(HostObject self)
{
    return InstanceData<ArchiveData>(self, unzipRecord);
}

unzFile archiveOf(HostObject self)
{
    return HandleOf<unzFile>(dataOf(self));
}

using Buffer = std::unique_ptr<unsigned char, decltype(&std::free)>;

// Room for at least one byte, so that a zero size never reads as a failed
// allocation.
Buffer zeroed(size_t size)
{
    return Buffer(static_cast<unsigned char*>(std::calloc(size > 0 ? size : 1, 1)), &std::free);
}

HostString* bytesResult(void const* bytes, int32_t length)
{
    return BuildHostString(bytes, length, kEncodingBytes);
}

int closeArchive(unzFile archive)
{
    TakeEntryReader(archive);
    return unzClose(archive);
}

// Only stored and deflated entries can be read. This minizip opens a bzip2
// entry as raw even when asked to inflate, which would hand out compressed
// bytes as the content; such an entry is refused as a bad one, in every form.
// minizip still opens it first, so that the entry open before is closed and
// the local header checked as for any other open. The method and level
// stay 0.
int refuseMethod(unzFile archive)
{
    int status = unzOpenCurrentFile2(archive, nullptr, nullptr, 1);
    if (status == UNZ_OK) {
        unzCloseCurrentFile(archive);
        status = UNZ_BADZIPFILE;
    }
    return status;
}

// Opens the current entry without a password, then refuses what
// refuseMethod refuses: the open tells the method, which spares reading the
// entry's directory record once more (minizip reads it byte by byte).
int openAsItIs(unzFile archive, int& method, int& level, int raw)
{
    int const status = unzOpenCurrentFile2(archive, &method, &level, raw);
    if (status != UNZ_OK || method == 0 || method == Z_DEFLATED)
        return status;
    unzCloseCurrentFile(archive);
    method = 0;
    level = 0;
    return UNZ_BADZIPFILE;
}

// Opens the current entry (with a null password as unzOpenCurrentFile2 does).
// The password forms decrypt an entry marked as encrypted (flag bit 0);
// other entries they open as they are.
int openEntry(unzFile archive, int* method, int* level, int raw, char const* password)
{
    std::unique_ptr<EntryReader> previous = TakeEntryReader(archive);
    unz_file_info info{};
    bool const described = archive && password
                           && unzGetCurrentFileInfo(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
    // The method as the open tells it, even when the caller asks for none:
    // only a stored entry is read past minizip.
    int entryMethod = -1;
    int entryLevel = 0;
    int* const methodOut = method ? method : &entryMethod;
    int* const levelOut = level ? level : &entryLevel;
    int status = UNZ_OK;
    bool plain = true; // opened by minizip as it is
    if (!password) {
        status = openAsItIs(archive, *methodOut, *levelOut, raw);
    } else if (described && info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        status = refuseMethod(archive);
    } else if (described && (info.flag & 1) != 0) {
        plain = false;
        std::unique_ptr<EncryptedEntry> opened;
        status = EncryptedEntry::Open(archive, info, method, level, raw != 0, password, opened);
        if (opened)
            KeepEntryReader(archive, std::move(opened));
    } else {
        status = unzOpenCurrentFile2(archive, methodOut, levelOut, raw);
    }
    if (plain && status == UNZ_OK && raw == 0 && *methodOut == 0) {
        if (std::unique_ptr<StoredEntry> stored = StoredEntry::For(archive))
            KeepEntryReader(archive, std::move(stored));
    }
    // minizip closes the entry open before only once an open gets that far;
    // when it still has one open, that is the entry `previous` reads.
    if (previous && status != UNZ_OK && EntryPosition(archive) != UNZ_PARAMERROR)
        KeepEntryReader(archive, std::move(previous));
    return status;
}

void clearByref(int32_t* method, int32_t* level)
{
    if (method)
        *method = 0;
    if (level)
        *level = 0;
}

}

void UnZipInit(HostObject) {}

void UnZipExit(HostObject self)
{
    ArchiveData& data = dataOf(self);
    if (data.handle == 0)
        return;
    data.lastError = closeArchive(HandleOf<unzFile>(data));
    data.handle = 0;
}

void UnZipConstructor(HostObject self, HostObject file)
{
    ArchiveData& data = dataOf(self);
    // A second call must not leak the archive the first one opened.
    if (data.handle != 0) {
        closeArchive(HandleOf<unzFile>(data));
        data.handle = 0;
    }
    char* path = FolderItemToPath(file);
    unzFile archive = OpenBufferedArchive(path);
    std::free(path);
    data.handle = HandleWord(archive);
}

void UnZipClose(HostObject self)
{
    ArchiveData& data = dataOf(self);
    data.lastError = closeArchive(HandleOf<unzFile>(data));
    data.handle = 0;
}

void UnZipGoToFirstFile(HostObject self)
{
    dataOf(self).lastError = unzGoToFirstFile(archiveOf(self));
}

void UnZipGoToNextFile(HostObject self)
{
    dataOf(self).lastError = unzGoToNextFile(archiveOf(self));
}

void UnZipLocateFile(HostObject self, HostString* filename, int32_t caseSensitive)
{
    // Kept in Lasterror: the declaration has no result, and a caller should
    // learn whether the name was found.
    dataOf(self).lastError = LocateEntry(archiveOf(self), HostStringText(filename), caseSensitive);
}

HostObject UnZipGetFilePosition(HostObject self)
{
    unz_file_pos position{};
    int const status = unzGetFilePos(archiveOf(self), &position);
    dataOf(self).lastError = status;
    return status == UNZ_OK ? NewUnZipFilePosition(position) : nullptr;
}

void UnZipSetFilePosition(HostObject self, HostObject value)
{
    unz_file_pos position = ReadUnZipFilePosition(value);
    dataOf(self).lastError = unzGoToFilePos(archiveOf(self), &position);
}

int32_t UnZipGetOffset(HostObject self)
{
    unzFile archive = archiveOf(self);
    // This minizip answers 0 for a missing archive; callers expect the
    // parameter error.
    if (!archive)
        return UNZ_PARAMERROR;
    return static_cast<int32_t>(unzGetOffset(archive));
}

void UnZipSetOffset(HostObject self, int32_t offset)
{
    dataOf(self).lastError = unzSetOffset(archiveOf(self), static_cast<uLong>(static_cast<uint32_t>(offset)));
}

int32_t UnZipCount(HostObject self)
{
    unz_global_info global{};
    int const status = unzGetGlobalInfo(archiveOf(self), &global);
    dataOf(self).lastError = status;
    return status == UNZ_OK ? static_cast<int32_t>(global.number_entry) : 0;
}

int32_t UnZipCommentSize(HostObject self)
{
    unz_global_info global{};
    int const status = unzGetGlobalInfo(archiveOf(self), &global);
    dataOf(self).lastError = status;
    return status == UNZ_OK ? static_cast<int32_t>(global.size_comment) : 0;
}

HostString* UnZipComment(HostObject self)
{
    unzFile archive = archiveOf(self);
    unz_global_info global{};
    dataOf(self).lastError = unzGetGlobalInfo(archive, &global);
    Buffer buffer = zeroed(global.size_comment);
    if (!buffer)
        return nullptr;
    int const n = unzGetGlobalComment(archive, reinterpret_cast<char*>(buffer.get()), global.size_comment);
    if (n <= 0)
        return nullptr;
    dataOf(self).lastError = UNZ_OK;
    return bytesResult(buffer.get(), n);
}

HostString* UnZipFileName(HostObject self)
{
    unzFile archive = archiveOf(self);
    // minizip reads the directory record anew on every call, byte by byte:
    // a name of usual length comes with the first one.
    char usual[256];
    unz_file_info info{};
    if (unzGetCurrentFileInfo(archive, &info, usual, sizeof usual, nullptr, 0, nullptr, 0) != UNZ_OK)
        return nullptr;
    uLong const size = info.size_filename;
    if (static_cast<int32_t>(size) <= 0)
        return nullptr;
    if (size <= sizeof usual)
        return bytesResult(usual, static_cast<int32_t>(size));
    // Exactly the name's bytes: no terminating NUL is needed.
    Buffer buffer = zeroed(size);
    if (!buffer)
        return nullptr;
    // This minizip writes the record even when asked for none.
    if (unzGetCurrentFileInfo(archive, &info, reinterpret_cast<char*>(buffer.get()), size, nullptr, 0,
                              nullptr, 0)
        != UNZ_OK)
        return nullptr;
    return bytesResult(buffer.get(), static_cast<int32_t>(size));
}

HostObject UnZipFileInfo(HostObject self)
{
    unz_file_info info{};
    if (unzGetCurrentFileInfo(archiveOf(self), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return nullptr;
    return NewUnZipFileInfo(info);
}

void UnZipOpenCurrentFile(HostObject self)
{
    dataOf(self).lastError = openEntry(archiveOf(self), nullptr, nullptr, 0, nullptr);
}

void UnZipOpenCurrentFilePassword(HostObject self, HostString* password)
{
    // A nil password is the empty one, not the absence of one.
    dataOf(self).lastError = openEntry(archiveOf(self), nullptr, nullptr, 0, HostStringText(password));
}

void UnZipOpenCurrentFileRaw(HostObject self, int32_t* method, int32_t* level, int32_t raw)
{
    clearByref(method, level);
    dataOf(self).lastError = openEntry(archiveOf(self), method, level, raw, nullptr);
}

void UnZipOpenCurrentFileRawPassword(HostObject self, int32_t* method, int32_t* level, int32_t raw,
                                     HostString* password)
{
    clearByref(method, level);
    dataOf(self).lastError = openEntry(archiveOf(self), method, level, raw, HostStringText(password));
}

HostString* UnZipReadCurrentFile(HostObject self, int32_t size)
{
    if (size <= 0)
        return nullptr;
    // Not zeroed: only the bytes read reach the host string, which copies
    // them once.
    Buffer buffer(static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size))), &std::free);
    if (!buffer)
        return nullptr;
    unzFile archive = archiveOf(self);
    int n = 0;
    if (EntryReader* entry = FindEntryReader(archive))
        n = entry->Read(buffer.get(), static_cast<unsigned>(size));
    else
        n = unzReadCurrentFile(archive, buffer.get(), static_cast<unsigned>(size));
    if (n <= 0)
        return nullptr;
    dataOf(self).lastError = UNZ_OK;
    return bytesResult(buffer.get(), n);
}

int32_t UnZipPosition(HostObject self)
{
    unzFile archive = archiveOf(self);
    if (EntryReader* entry = FindEntryReader(archive))
        return static_cast<int32_t>(entry->Position());
    return EntryPosition(archive);
}

int32_t UnZipEOF(HostObject self)
{
    unzFile archive = archiveOf(self);
    if (EntryReader* entry = FindEntryReader(archive))
        return entry->Eof();
    return unzeof(archive);
}

void UnZipCloseCurrentFile(HostObject self)
{
    unzFile archive = archiveOf(self);
    std::unique_ptr<EntryReader> entry = TakeEntryReader(archive);
    dataOf(self).lastError = entry ? entry->Close() : unzCloseCurrentFile(archive);
}

HostString* UnZipGetLocalExtrafield(HostObject self)
{
    unzFile archive = archiveOf(self);
    int const size = unzGetLocalExtrafield(archive, nullptr, 0);
    if (size <= 0)
        return nullptr;
    Buffer buffer = zeroed(static_cast<size_t>(size));
    if (!buffer)
        return nullptr;
    int const n = unzGetLocalExtrafield(archive, buffer.get(), static_cast<unsigned>(size));
    return n > 0 ? bytesResult(buffer.get(), n) : nullptr;
}

int32_t UnZipCompareFileNames(HostString* filename1, HostString* filename2, int32_t caseSensitive)
{
    return CompareFileNames(HostStringText(filename1), HostStringText(filename2), caseSensitive);
}

}
