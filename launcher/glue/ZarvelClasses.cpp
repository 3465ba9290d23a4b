/*
 * Binds the launcher's side of the archive plug-in's classes: each method forwards this object and
 * its arguments to one numbered entry point through the glue. The helper is chosen by what comes
 * back: Void for nothing, Int for a 32-bit number, Str for a string, Obj for a plug-in object, and
 * Exit for finalisation. DeclareArchiveClasses registers each class under the name that its New
 * later passes to NewOf, so the two strings must stay identical. The zip writer and reader get an
 * initialiser that runs __init on every new object; the two info classes and the position class
 * get none.
 */
#include "ZarvelClasses.h"

namespace tarnholt {

using namespace glue;

void DeclareArchiveClasses()
{
    Declare<ZipDWK>("ZipDWK", [](ZipDWK* o) { o->__init(); });
    // Passing nullptr gives the two info classes and the position class no initialiser, unlike the
    // writer and the reader.
    Declare<ZipFileInfoDWK>("ZipFileInfoDWK", nullptr);
    Declare<UnZipDWK>("UnZipDWK", [](UnZipDWK* o) { o->__init(); });
    Declare<UnZipFileInfoDWK>("UnZipFileInfoDWK", nullptr);
    Declare<UnZipFilePositionDWK>("UnZipFilePositionDWK", nullptr);
}

// ZipDWK

fw::Ref<ZipDWK> ZipDWK::New() { return NewOf<ZipDWK>("ZipDWK"); }
// The init and exit entry points bracket each writer's life, with __init run from the initialiser
// declared above; finalize is noexcept, so an exception leaving Exit would terminate the program.
void ZipDWK::__init() { Void<kZipDWK_init>(this); }
void ZipDWK::finalize() noexcept { Exit<kZipDWK_exit>(this); }

void ZipDWK::Constructor(fw::FolderItem* file, int32_t append)
{
    Void<kZipDWK_Constructor>(this, file, append);
}

void ZipDWK::Write(fw::String const& data) { Void<kZipDWK_Write>(this, data); }

void ZipDWK::Close(fw::String const& globalComment)
{
    Void<kZipDWK_Close>(this, globalComment);
}

void ZipDWK::CloseFile() { Void<kZipDWK_CloseFile>(this); }

void ZipDWK::CloseFileRaw(int32_t uncompressedSize, int32_t crc32)
{
    Void<kZipDWK_CloseFileRaw>(this, uncompressedSize, crc32);
}

void ZipDWK::CreateFile(fw::String const& filename, ZipFileInfoDWK* fileInfo, fw::String const& extraLocal,
                        fw::String const& extraGlobal, fw::String const& comment, int32_t compressionMethod,
                        int32_t level)
{
    // The three CreateFile overloads add trailing arguments in turn, and each calls its own entry
    // point numbered by its argument count: 7 ending at level, 8 adding raw, and 13 adding
    // windowBits, memLevel, strategy, password and the CRC.
    Void<kZipDWK_CreateFile7>(this, filename, fileInfo,
                              extraLocal, extraGlobal, comment, compressionMethod, level);
}

void ZipDWK::CreateFile(fw::String const& filename, ZipFileInfoDWK* fileInfo, fw::String const& extraLocal,
                        fw::String const& extraGlobal, fw::String const& comment, int32_t compressionMethod,
                        int32_t level, bool raw)
{
    Void<kZipDWK_CreateFile8>(this, filename, fileInfo,
                              extraLocal, extraGlobal, comment, compressionMethod, level, raw);
}

void ZipDWK::CreateFile(fw::String const& filename, ZipFileInfoDWK* fileInfo, fw::String const& extraLocal,
                        fw::String const& extraGlobal, fw::String const& comment, int32_t compressionMethod,
                        int32_t level, bool raw, int32_t windowBits, int32_t memLevel, int32_t strategy,
                        fw::String const& password, int32_t crcForCtypting)
{
    Void<kZipDWK_CreateFile13>(this, filename, fileInfo,
                               extraLocal, extraGlobal, comment, compressionMethod, level, raw, windowBits, memLevel,
                               strategy, password, crcForCtypting);
}

// ZipFileInfoDWK

fw::Ref<ZipFileInfoDWK> ZipFileInfoDWK::New() { return NewOf<ZipFileInfoDWK>("ZipFileInfoDWK"); }

void ZipFileInfoDWK::SetDate(fw::Date* d)
{
    Void<kZipFileInfoDWK_SetDate>(this, d);
}

// UnZipDWK

fw::Ref<UnZipDWK> UnZipDWK::New() { return NewOf<UnZipDWK>("UnZipDWK"); }
void UnZipDWK::__init() { Void<kUnZipDWK_init>(this); }
void UnZipDWK::finalize() noexcept { Exit<kUnZipDWK_exit>(this); }

fw::Ref<UnZipFileInfoDWK> UnZipDWK::FileInfo()
{
    // Obj returns the plug-in's object typed as the given class, here the current entry's info.
    return Obj<kUnZipDWK_FileInfo, UnZipFileInfoDWK>(this);
}

fw::String UnZipDWK::FileName() { return Str<kUnZipDWK_FileName>(this); }

fw::Ref<UnZipFilePositionDWK> UnZipDWK::FilePosition()
{
    return Obj<kUnZipDWK_FilePosition, UnZipFilePositionDWK>(this);
}

void UnZipDWK::LocateFile(fw::String const& filename, int32_t caseSensitive)
{
    Void<kUnZipDWK_LocateFile>(this, filename, caseSensitive);
}

fw::String UnZipDWK::Comment() { return Str<kUnZipDWK_Comment>(this); }
int32_t UnZipDWK::CommentSize() { return Int<kUnZipDWK_CommentSize>(this); }
int32_t UnZipDWK::Count() { return Int<kUnZipDWK_Count>(this); }

void UnZipDWK::Constructor(fw::FolderItem* file)
{
    Void<kUnZipDWK_Constructor>(this, file);
}

void UnZipDWK::Close() { Void<kUnZipDWK_Close>(this); }
void UnZipDWK::GoToFirstFile() { Void<kUnZipDWK_GoToFirstFile>(this); }
void UnZipDWK::GoToNextFile() { Void<kUnZipDWK_GoToNextFile>(this); }
void UnZipDWK::CloseCurrentFile() { Void<kUnZipDWK_CloseCurrentFile>(this); }
int32_t UnZipDWK::Position() { return Int<kUnZipDWK_Position>(this); }
int32_t UnZipDWK::EOF_() { return Int<kUnZipDWK_EOF>(this); }

fw::String UnZipDWK::ReadCurrentFile(int32_t size)
{
    return Str<kUnZipDWK_ReadCurrentFile>(this, size);
}

int32_t UnZipDWK::Offset() { return Int<kUnZipDWK_Offset>(this); }
void UnZipDWK::OpenCurrentFile() { Void<kUnZipDWK_OpenCurrentFile>(this); }

void UnZipDWK::OpenCurrentFile(fw::String const& password)
{
    Void<kUnZipDWK_OpenCurrentFilePassword>(this, password);
}

void UnZipDWK::OpenCurrentFile(int32_t& method, int32_t& level, bool raw)
{
    // method and level go by address, so whatever the entry point stores in them reaches the
    // caller's variables; the OpenCurrentFile overloads without them hand nothing back this way.
    Void<kUnZipDWK_OpenCurrentFile2>(this, &method, &level, raw);
}

void UnZipDWK::OpenCurrentFile(int32_t& method, int32_t& level, bool raw, fw::String const& password)
{
    Void<kUnZipDWK_OpenCurrentFile3>(this, &method, &level, raw, password);
}

fw::String UnZipDWK::GetLocalExtrafield() { return Str<kUnZipDWK_GetLocalExtrafield>(this); }

void UnZipDWK::setOffset(int32_t value) { Void<kUnZipDWK_Offset_Set>(this, value); }

void UnZipDWK::setFilePosition(UnZipFilePositionDWK* value)
{
    Void<kUnZipDWK_FilePosition_Set>(this, value);
}

int32_t UnZipDWK::CompareFileNames(fw::String const& filename1, fw::String const& filename2, int32_t caseSensitive)
{
    // Static: no this is passed, only the two names and the case flag.
    return Int<kUnZipDWK_CompareFileNames>(filename1, filename2, caseSensitive);
}

// UnZipFileInfoDWK

fw::Ref<fw::Date> UnZipFileInfoDWK::Date()
{
    // The Date is an object held in the first field slot, kData + 0, which setDate in the header
    // also writes; the getter's result is cast back to fw::Date.
    return fw::RuntimeCheckCast<fw::Date>(fw::objGetter(this, kData + 0));
}

// Of the two info classes and the position class, only this one has a finalize; it also has no
// New, and the install takes its instances from UnZipDWK::FileInfo.
void UnZipFileInfoDWK::finalize() noexcept { Exit<kUnZipFileInfoDWK_exit>(this); }

// UnZipFilePositionDWK

fw::Ref<UnZipFilePositionDWK> UnZipFilePositionDWK::New() { return NewOf<UnZipFilePositionDWK>("UnZipFilePositionDWK"); }

}
