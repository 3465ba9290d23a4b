// ZipDWK: one zip archive being written, over minizip's zip interface. Every
// method hands minizip the object's current Handle, 0 included, and minizip
// answers a 0 handle with ZIP_PARAMERROR.
#include "ArchiveClasses.h"
#include "FolderItemPaths.h"

#include <cstdlib>

namespace zarvel {

namespace {

ArchiveData& dataOf(HostObject self)
{
    return InstanceData<ArchiveData>(self, zipRecord);
}

zipFile archiveOf(HostObject self)
{
    return HandleOf<zipFile>(dataOf(self));
}

uInt lengthOf(HostString* s)
{
    return static_cast<uInt>(HostStringLength(s));
}

// The entry's name and comment reach minizip as C texts; the extra fields as
// all their bytes, NULs included.
struct NewEntry {
    NewEntry(HostString* filename, HostObject fileInfo, HostString* extraLocal, HostString* extraGlobal,
             HostString* comment)
        : name(HostStringText(filename))
        , info(ReadZipFileInfo(fileInfo))
        , local(HostStringText(extraLocal))
        , localSize(lengthOf(extraLocal))
        , global(HostStringText(extraGlobal))
        , globalSize(lengthOf(extraGlobal))
        , comment(HostStringText(comment))
    {
    }

    char const* name;
    zip_fileinfo info;
    char const* local;
    uInt localSize;
    char const* global;
    uInt globalSize;
    char const* comment;
};

}

void ZipInit(HostObject) {}

// An archive still open is finished without a comment, which keeps the
// comment an archive opened for adding already had.
void ZipExit(HostObject self)
{
    ArchiveData& data = dataOf(self);
    if (data.handle == 0)
        return;
    data.lastError = zipClose(HandleOf<zipFile>(data), nullptr);
    data.handle = 0;
}

void ZipConstructor(HostObject self, HostObject file, int32_t append)
{
    ArchiveData& data = dataOf(self);
    // A second call must not leave the first archive without its central
    // directory.
    if (data.handle != 0) {
        zipClose(HandleOf<zipFile>(data), nullptr);
        data.handle = 0;
    }
    char* path = FolderItemToPath(file);
    zipFile archive = path ? zipOpen(path, append) : nullptr;
    std::free(path);
    data.handle = HandleWord(archive);
}

void ZipWrite(HostObject self, HostString* data)
{
    dataOf(self).lastError = zipWriteInFileInZip(archiveOf(self), HostStringText(data), lengthOf(data));
}

void ZipClose(HostObject self, HostString* globalComment)
{
    // minizip releases the archive whatever the status.
    ArchiveData& data = dataOf(self);
    data.lastError = zipClose(HandleOf<zipFile>(data), HostStringText(globalComment));
    data.handle = 0;
}

void ZipCloseFile(HostObject self)
{
    dataOf(self).lastError = zipCloseFileInZip(archiveOf(self));
}

void ZipCloseFileRaw(HostObject self, int32_t uncompressedSize, int32_t crc32)
{
    dataOf(self).lastError = zipCloseFileInZipRaw(archiveOf(self), static_cast<uint32_t>(uncompressedSize),
                                                  static_cast<uint32_t>(crc32));
}

void ZipCreateFile(HostObject self, HostString* filename, HostObject fileInfo, HostString* extraLocal,
                   HostString* extraGlobal, HostString* comment, int32_t compressionMethod, int32_t level)
{
    NewEntry const e(filename, fileInfo, extraLocal, extraGlobal, comment);
    dataOf(self).lastError = zipOpenNewFileInZip(archiveOf(self), e.name, &e.info, e.local, e.localSize, e.global,
                                                 e.globalSize, e.comment, compressionMethod, level);
}

void ZipCreateFileRaw(HostObject self, HostString* filename, HostObject fileInfo, HostString* extraLocal,
                      HostString* extraGlobal, HostString* comment, int32_t compressionMethod, int32_t level,
                      int32_t raw)
{
    NewEntry const e(filename, fileInfo, extraLocal, extraGlobal, comment);
    dataOf(self).lastError = zipOpenNewFileInZip2(archiveOf(self), e.name, &e.info, e.local, e.localSize, e.global,
                                                  e.globalSize, e.comment, compressionMethod, level, raw);
}

// Always encrypts: a nil or empty password is the empty password.
void ZipCreateFileFull(HostObject self, HostString* filename, HostObject fileInfo, HostString* extraLocal,
                       HostString* extraGlobal, HostString* comment, int32_t compressionMethod, int32_t level,
                       int32_t raw, int32_t windowBits, int32_t memLevel, int32_t strategy, HostString* password,
                       int32_t crcForCrypting)
{
    NewEntry const e(filename, fileInfo, extraLocal, extraGlobal, comment);
    dataOf(self).lastError = zipOpenNewFileInZip3(archiveOf(self), e.name, &e.info, e.local, e.localSize, e.global,
                                                  e.globalSize, e.comment, compressionMethod, level, raw,
                                                  windowBits, memLevel, strategy, HostStringText(password),
                                                  static_cast<uint32_t>(crcForCrypting));
}

}
