// The archive bundle's classes: their class records and the plain C-convention
// functions the records point to. A method's function gets the object first,
// then its declared arguments; Booleans arrive as 32-bit 0 or 1 and byref
// integers as the caller's variable.
#pragma once

#include "InstanceData.h"
#include "PluginFrame.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace zarvel {

extern PluginClassRecord zipRecord;
extern PluginClassRecord zipFileInfoRecord;
extern PluginClassRecord unzipRecord;
extern PluginClassRecord unzipFileInfoRecord;
extern PluginClassRecord unzipFilePositionRecord;

void RegisterArchiveClasses();

// ZipDWK
void ZipInit(HostObject self);
void ZipExit(HostObject self);
void ZipConstructor(HostObject self, HostObject file, int32_t append);
void ZipWrite(HostObject self, HostString* data);
void ZipClose(HostObject self, HostString* globalComment);
void ZipCloseFile(HostObject self);
void ZipCloseFileRaw(HostObject self, int32_t uncompressedSize, int32_t crc32);
void ZipCreateFile(HostObject self, HostString* filename, HostObject fileInfo, HostString* extraLocal,
                   HostString* extraGlobal, HostString* comment, int32_t compressionMethod, int32_t level);
void ZipCreateFileRaw(HostObject self, HostString* filename, HostObject fileInfo, HostString* extraLocal,
                      HostString* extraGlobal, HostString* comment, int32_t compressionMethod, int32_t level,
                      int32_t raw);
void ZipCreateFileFull(HostObject self, HostString* filename, HostObject fileInfo, HostString* extraLocal,
                       HostString* extraGlobal, HostString* comment, int32_t compressionMethod, int32_t level,
                       int32_t raw, int32_t windowBits, int32_t memLevel, int32_t strategy, HostString* password,
                       int32_t crcForCrypting);

// ZipFileInfoDWK
void ZipFileInfoSetDate(HostObject self, HostObject date);
// The object's fields as minizip's record; all zero for nil.
zip_fileinfo ReadZipFileInfo(HostObject fileInfo);

// UnZipDWK
void UnZipInit(HostObject self);
void UnZipExit(HostObject self);
HostObject UnZipFileInfo(HostObject self);
HostString* UnZipFileName(HostObject self);
HostObject UnZipGetFilePosition(HostObject self);
void UnZipSetFilePosition(HostObject self, HostObject position);
void UnZipLocateFile(HostObject self, HostString* filename, int32_t caseSensitive);
HostString* UnZipComment(HostObject self);
int32_t UnZipCommentSize(HostObject self);
int32_t UnZipCount(HostObject self);
void UnZipConstructor(HostObject self, HostObject file);
void UnZipClose(HostObject self);
void UnZipGoToFirstFile(HostObject self);
void UnZipGoToNextFile(HostObject self);
void UnZipCloseCurrentFile(HostObject self);
int32_t UnZipPosition(HostObject self);
int32_t UnZipEOF(HostObject self);
HostString* UnZipReadCurrentFile(HostObject self, int32_t size);
int32_t UnZipGetOffset(HostObject self);
void UnZipSetOffset(HostObject self, int32_t offset);
void UnZipOpenCurrentFile(HostObject self);
void UnZipOpenCurrentFilePassword(HostObject self, HostString* password);
void UnZipOpenCurrentFileRaw(HostObject self, int32_t* method, int32_t* level, int32_t raw);
void UnZipOpenCurrentFileRawPassword(HostObject self, int32_t* method, int32_t* level, int32_t raw,
                                     HostString* password);
HostString* UnZipGetLocalExtrafield(HostObject self);
int32_t UnZipCompareFileNames(HostString* filename1, HostString* filename2, int32_t caseSensitive);

// UnZipFileInfoDWK
void UnZipFileInfoExit(HostObject self);
// A new object with the entry's directory data and its time as a Date; nil
// when the host makes no object.
HostObject NewUnZipFileInfo(unz_file_info const& info);

// UnZipFilePositionDWK
HostObject NewUnZipFilePosition(unz_file_pos const& position);
// The object's pair; (0, 0) for nil.
unz_file_pos ReadUnZipFilePosition(HostObject position);

}
