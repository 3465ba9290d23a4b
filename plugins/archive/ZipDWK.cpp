// ZipDWK: one zip archive being written, over minizip's zip interface. Every
// method hands minizip the object's current Handle, 0 included, and minizip
// answers a 0 handle with ZIP_PARAMERROR.
#include "ArchiveClasses.h"
#include "FolderItemPaths.h"

#include <cstdlib>
#include <cstring>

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

// zlib refuses bad compression values only after minizip has written the
// entry's local header and allocated its directory record, which then stay
// behind; so they are checked here first, by zlib's own rules for raw
// deflate. minizip takes a positive windowBits as its negative.
bool deflateAccepts(int32_t level, int32_t windowBits, int32_t memLevel, int32_t strategy)
{
    int32_t const bits = windowBits > 0 ? -windowBits : windowBits;
    return level >= Z_DEFAULT_COMPRESSION && level <= Z_BEST_COMPRESSION && bits >= -MAX_WBITS && bits <= -9
        && memLevel >= 1 && memLevel <= MAX_MEM_LEVEL && strategy >= Z_DEFAULT_STRATEGY && strategy <= Z_FIXED;
}

// Only a deflated entry that minizip compresses itself uses the values.
// ZIP_OK, or the status zlib's deflateInit2 gives values out of its ranges,
// which minizip passes on once it gets that far: after its own checks of
// the archive and the method, which are left to it.
int compressionStatus(zipFile archive, int32_t method, int32_t raw, int32_t level, int32_t windowBits,
                      int32_t memLevel, int32_t strategy)
{
    if (!archive || method != Z_DEFLATED || raw != 0 || deflateAccepts(level, windowBits, memLevel, strategy))
        return ZIP_OK;
    return Z_STREAM_ERROR;
}

// The end record (22 bytes and the comment) must lie within the file's last
// 65,535 bytes, where minizip's reader looks for it; a longer comment would
// leave an archive that this bundle itself cannot open.
constexpr size_t kMaxGlobalComment = 0xFFFF - 22;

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
    ArchiveData& data = dataOf(self);
    char const* comment = HostStringText(globalComment);
    // A comment no reader could find the archive past is refused before
    // anything is written, and the archive stays open: a later Close, or the
    // destructor, still finishes it.
    if (data.handle != 0 && std::strlen(comment) > kMaxGlobalComment) {
        data.lastError = ZIP_PARAMERROR;
        return;
    }
    // minizip releases the archive whatever the status.
    data.lastError = zipClose(HandleOf<zipFile>(data), comment);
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
    if (int const refused = compressionStatus(archiveOf(self), compressionMethod, 0, level, -MAX_WBITS,
                                              DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY)) {
        dataOf(self).lastError = refused;
        return;
    }
    NewEntry const e(filename, fileInfo, extraLocal, extraGlobal, comment);
    dataOf(self).lastError = zipOpenNewFileInZip(archiveOf(self), e.name, &e.info, e.local, e.localSize, e.global,
                                                 e.globalSize, e.comment, compressionMethod, level);
}

void ZipCreateFileRaw(HostObject self, HostString* filename, HostObject fileInfo, HostString* extraLocal,
                      HostString* extraGlobal, HostString* comment, int32_t compressionMethod, int32_t level,
                      int32_t raw)
{
    if (int const refused = compressionStatus(archiveOf(self), compressionMethod, raw, level, -MAX_WBITS,
                                              DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY)) {
        dataOf(self).lastError = refused;
        return;
    }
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
    if (int const refused = compressionStatus(archiveOf(self), compressionMethod, raw, level, windowBits,
                                              memLevel, strategy)) {
        dataOf(self).lastError = refused;
        return;
    }
    NewEntry const e(filename, fileInfo, extraLocal, extraGlobal, comment);
    dataOf(self).lastError = zipOpenNewFileInZip3(archiveOf(self), e.name, &e.info, e.local, e.localSize, e.global,
                                                  e.globalSize, e.comment, compressionMethod, level, raw,
                                                  windowBits, memLevel, strategy, HostStringText(password),
                                                  static_cast<uint32_t>(crcForCrypting));
}

}
