/*
 * Declares the launcher's types for a zip writer with its per-entry info, and for a zip reader
 * with its per-entry info and a saved directory position. Each class states kDataSize, the bytes
 * of its field block, and lists its 32-bit fields at fixed byte offsets into that block. The
 * writer and reader also carry __init and finalize, which the .cpp binds to the plug-in's init and
 * exit entry points.
 */
#pragma once

// The launcher's classes for the archive plug-in's five classes. Methods are
// virtual in the plug-in's record order, setters after them; every call goes
// through the glue and the entry-point table. Properties are the fields of
// the object, read and written in place.

#include "Date.h"
#include "FolderItem.h"
#include "PluginGlue.h"
#include "PluginObject.h"

namespace tarnholt {

// Forward declarations: ZipDWK and UnZipDWK take or return these types before their definitions
// below.
class ZipFileInfoDWK;
class UnZipFileInfoDWK;
class UnZipFilePositionDWK;

class ZipDWK : public fw::PluginObject {
public:
    // 8 bytes: two 32-bit fields, Lasterror at offset 0 and Handle at 4, so the block ends exactly
    // where the last field does.
    static constexpr uint32_t kDataSize = 8;
    static fw::Ref<ZipDWK> New();

    virtual void Constructor(fw::FolderItem* file, int32_t append);
    virtual void Write(fw::String const& data);
    // The empty default lets a caller close the archive without a global comment.
    virtual void Close(fw::String const& globalComment = fw::String());
    virtual void CloseFile();
    virtual void CloseFileRaw(int32_t uncompressedSize, int32_t crc32);
    virtual void CreateFile(fw::String const& filename, ZipFileInfoDWK* fileInfo, fw::String const& extraLocal,
                            fw::String const& extraGlobal, fw::String const& comment, int32_t compressionMethod,
                            int32_t level);
    virtual void CreateFile(fw::String const& filename, ZipFileInfoDWK* fileInfo, fw::String const& extraLocal,
                            fw::String const& extraGlobal, fw::String const& comment, int32_t compressionMethod,
                            int32_t level, bool raw);
    virtual void CreateFile(fw::String const& filename, ZipFileInfoDWK* fileInfo, fw::String const& extraLocal,
                            fw::String const& extraGlobal, fw::String const& comment, int32_t compressionMethod,
                            int32_t level, bool raw, int32_t windowBits, int32_t memLevel, int32_t strategy,
                            fw::String const& password, int32_t crcForCtypting);

    TARNHOLT_INT_FIELD(Lasterror, 0)
    TARNHOLT_INT_FIELD(Handle, 4)

    void __init();

protected:
    void finalize() noexcept override;
};

class ZipFileInfoDWK : public fw::PluginObject {
public:
    // 36 bytes: nine 32-bit fields at offsets 0 through 32, each 4 bytes on from the one before.
    static constexpr uint32_t kDataSize = 36;
    static fw::Ref<ZipFileInfoDWK> New();

    virtual void SetDate(fw::Date* d);

    TARNHOLT_INT_FIELD(Second, 0)
    TARNHOLT_INT_FIELD(Minute, 4)
    TARNHOLT_INT_FIELD(Hour, 8)
    TARNHOLT_INT_FIELD(Day, 12)
    TARNHOLT_INT_FIELD(Month, 16)
    TARNHOLT_INT_FIELD(Year, 20)
    TARNHOLT_INT_FIELD(DosDate, 24)
    TARNHOLT_INT_FIELD(InternalFileAttributes, 28)
    TARNHOLT_INT_FIELD(ExternalFileAttributes, 32)
};

class UnZipDWK : public fw::PluginObject {
public:
    static constexpr uint32_t kDataSize = 8;
    static fw::Ref<UnZipDWK> New();

    virtual fw::Ref<UnZipFileInfoDWK> FileInfo();
    virtual fw::String FileName();
    virtual fw::Ref<UnZipFilePositionDWK> FilePosition();
    virtual void LocateFile(fw::String const& filename, int32_t caseSensitive);
    virtual fw::String Comment();
    virtual int32_t CommentSize();
    virtual int32_t Count();
    virtual void Constructor(fw::FolderItem* file);
    virtual void Close();
    virtual void GoToFirstFile();
    virtual void GoToNextFile();
    virtual void CloseCurrentFile();
    virtual int32_t Position();
    // "EOF" is a C library macro, hence the underscore.
    virtual int32_t EOF_();
    virtual fw::String ReadCurrentFile(int32_t size);
    virtual int32_t Offset();
    virtual void OpenCurrentFile();
    virtual void OpenCurrentFile(fw::String const& password);
    virtual void OpenCurrentFile(int32_t& method, int32_t& level, bool raw);
    virtual void OpenCurrentFile(int32_t& method, int32_t& level, bool raw, fw::String const& password);
    virtual fw::String GetLocalExtrafield();
    // Setters, after the methods.
    virtual void setOffset(int32_t value);
    virtual void setFilePosition(UnZipFilePositionDWK* value);

    static int32_t CompareFileNames(fw::String const& filename1, fw::String const& filename2, int32_t caseSensitive);

    // After GoToFirstFile and GoToNextFile, the install reads Lasterror: 0 while an entry is
    // current and -100 once the list is past its end; any other value ends the walk as a damaged
    // archive.
    TARNHOLT_INT_FIELD(Lasterror, 0)
    TARNHOLT_INT_FIELD(Handle, 4)

    void __init();

protected:
    void finalize() noexcept override;
};

class UnZipFileInfoDWK : public fw::PluginObject {
public:
    // 84 bytes: the Date object slot at offset 0, then twenty 32-bit fields from 4 to 80; that
    // slot is why Second through Year sit 4 bytes above their ZipFileInfoDWK counterparts.
    static constexpr uint32_t kDataSize = 84;

    fw::Ref<fw::Date> Date();
    // Writes the same slot that Date reads, through the object setter rather than a plug-in entry
    // point.
    void setDate(fw::Date* d) { fw::objSetter(this, glue::kData + 0, d); }
    // The install reads Version's high byte as the system that made the entry, treating 3 as Unix;
    // for example, 0x031E >> 8 gives 3. It then takes the permission bits as
    // (ExternalFileAttributes >> 16) & 0777.
    TARNHOLT_INT_FIELD(Second, 4)
    TARNHOLT_INT_FIELD(Minute, 8)
    TARNHOLT_INT_FIELD(Hour, 12)
    TARNHOLT_INT_FIELD(Day, 16)
    TARNHOLT_INT_FIELD(Month, 20)
    TARNHOLT_INT_FIELD(Year, 24)
    TARNHOLT_INT_FIELD(Version, 28)
    TARNHOLT_INT_FIELD(VersionNeeded, 32)
    TARNHOLT_INT_FIELD(Flag, 36)
    TARNHOLT_INT_FIELD(CompressionMethod, 40)
    TARNHOLT_INT_FIELD(DosDate, 44)
    TARNHOLT_INT_FIELD(CRC, 48)
    TARNHOLT_INT_FIELD(CompressedSize, 52)
    TARNHOLT_INT_FIELD(UncompressedSize, 56)
    TARNHOLT_INT_FIELD(SizeFilename, 60)
    TARNHOLT_INT_FIELD(SizeFileExtra, 64)
    TARNHOLT_INT_FIELD(SizeFileComment, 68)
    TARNHOLT_INT_FIELD(DiskNumStart, 72)
    TARNHOLT_INT_FIELD(InternalFileAttributes, 76)
    TARNHOLT_INT_FIELD(ExternalFileAttributes, 80)

protected:
    void finalize() noexcept override;
};

class UnZipFilePositionDWK : public fw::PluginObject {
public:
    // 8 bytes: the directory position and the entry number, the object that FilePosition returns
    // and setFilePosition takes.
    static constexpr uint32_t kDataSize = 8;
    static fw::Ref<UnZipFilePositionDWK> New();

    TARNHOLT_INT_FIELD(PositionInZipDirectory, 0)
    TARNHOLT_INT_FIELD(NumberOfFile, 4)
};

// Declares the five classes to the framework (before the plug-ins load).
void DeclareArchiveClasses();

}
