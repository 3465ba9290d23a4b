// The class records the host reads word by word. Writable: the host writes
// each record's data offset at registration.
#include "ArchiveClasses.h"

namespace zarvel {

namespace {

using plugin_frame::ClassRecord;
using plugin_frame::Function;

// Zarvel's records carry these flags words.
constexpr uint32_t kClassFlags = 4;
// The property records take kPropertyFlags instead, so fields and methods carry different flags
// words.
constexpr uint32_t kMethodFlags = 4;
constexpr uint32_t kPropertyFlags = 6;

// A property record for a field of the object's data. `offset` is the byte position of the value
// in the data area whose size the class record's dataSize gives.
PluginPropertyRecord field(char const* name, char const* type, uint32_t offset)
{
    return plugin_frame::FieldProperty(name, type, offset, kPropertyFlags);
}

// A non-null `setter` pairs a second function with the getter in one record. The unzip table uses
// this for FilePosition and Offset, whose declarations have no parentheses and read as properties.
PluginMethodRecord method(void* function, char const* declaration, void* setter = nullptr)
{
    return {function, setter, declaration, kMethodFlags};
}

// --- ZipDWK

PluginPropertyRecord zipProperties[] = {
    field("Lasterror", "integer", 0),
    field("Handle", "integer", 4),
};

// The declarations are also the tails of the launcher's lookup keys and must
// match them byte for byte.
PluginMethodRecord zipMethods[] = {
    method(Function(ZipConstructor), "Constructor(file as folderitem, append as integer)"),
    method(Function(ZipWrite), "Write(data as string)"),
    method(Function(ZipClose), "Close(GlobalComment as string=\"\")"),
    method(Function(ZipCloseFile), "CloseFile"),
    method(Function(ZipCloseFileRaw), "CloseFileRaw(UncompressedSize as integer, CRC32 as integer)"),
    method(Function(ZipCreateFile),
           "CreateFile(Filename as string, FileInfo as ZipFileInfoDWK, ExtraLocal as string, ExtraGlobal as string, "
           "Comment as String, CompressionMethod as integer, Level as Integer)"),
    method(Function(ZipCreateFileRaw),
           "CreateFile(Filename as string, FileInfo as ZipFileInfoDWK, ExtraLocal as string, ExtraGlobal as string, "
           "Comment as String, CompressionMethod as integer, Level as Integer, Raw as boolean)"),
    method(Function(ZipCreateFileFull),
           "CreateFile(Filename as string, FileInfo as ZipFileInfoDWK, ExtraLocal as string, ExtraGlobal as string, "
           "Comment as String, CompressionMethod as integer, Level as Integer, Raw as boolean, WindowBits as integer, "
           "MemLevel as integer, Strategy as integer, Password as string, crcForCtypting as integer)"),
};

// Each constant's value travels inside its declaration text, after the equals sign; the pair
// beside it stays zero in every entry. The strategy, compression and method constants appear again
// in unzipConstants, so each of the two classes carries its own copy.
PluginConstantRecord zipConstants[] = {
    {"AppendStatusCreate=0", {0, 0}},
    {"AppendStatusCreateAfter=1", {0, 0}},
    {"AppendStatusAddInZip=2", {0, 0}},
    {"ZipOk=0", {0, 0}},
    {"ZipParameterError=-102", {0, 0}},
    {"ZipBadZipFile=-103", {0, 0}},
    {"ZipInternalError=-104", {0, 0}},
    {"StrategyDefault=0", {0, 0}},
    {"StrategyFiltered=1", {0, 0}},
    {"StrategyHuffmanOnly=2", {0, 0}},
    {"StrategyRLE=3", {0, 0}},
    {"StrategyFixed=4", {0, 0}},
    {"CompressionNo=0", {0, 0}},
    {"CompressionBestSpeed=1", {0, 0}},
    {"CompressionBestCompression=9", {0, 0}},
    {"CompressionDefault=-1", {0, 0}},
    {"MethodNone=0", {0, 0}},
    {"MethodDeflated=8", {0, 0}},
};

// --- ZipFileInfoDWK

PluginPropertyRecord zipFileInfoProperties[] = {
    field("Second", "integer", 0),
    field("Minute", "integer", 4),
    field("Hour", "integer", 8),
    field("Day", "integer", 12),
    field("Month", "integer", 16),
    field("Year", "integer", 20),
    field("DosDate", "integer", 24),
    field("InternalFileAttributes", "integer", 28),
    field("ExternalFileAttributes", "integer", 32),
};

// SetDate is this class's only method. The nine integer fields are read and written directly at
// their offsets, which step by 4 from 0 to 32, and ReadZipFileInfo turns them into minizip's
// record.
PluginMethodRecord zipFileInfoMethods[] = {
    method(Function(ZipFileInfoSetDate), "SetDate(d as date)"),
};

// --- UnZipDWK

PluginPropertyRecord unzipProperties[] = {
    field("Lasterror", "integer", 0),
    field("Handle", "integer", 4),
};

// OpenCurrentFile is declared four times, and each argument list maps to its own function. The Raw
// variants' byref integers reach the function as pointers to the caller's variables, and the
// boolean arrives as a 32-bit 0 or 1, as the header describes.
PluginMethodRecord unzipMethods[] = {
    method(Function(UnZipFileInfo), "FileInfo as UnZipFileInfoDWK"),
    method(Function(UnZipFileName), "FileName as string"),
    method(Function(UnZipGetFilePosition), "FilePosition as UnZipFilePositionDWK", Function(UnZipSetFilePosition)),
    method(Function(UnZipLocateFile), "LocateFile(filename as string, CaseSensitive as integer)"),
    method(Function(UnZipComment), "Comment as string"),
    method(Function(UnZipCommentSize), "CommentSize as integer"),
    method(Function(UnZipCount), "Count as integer"),
    method(Function(UnZipConstructor), "Constructor(file as folderitem)"),
    method(Function(UnZipClose), "Close"),
    method(Function(UnZipGoToFirstFile), "GoToFirstFile"),
    method(Function(UnZipGoToNextFile), "GoToNextFile"),
    method(Function(UnZipCloseCurrentFile), "CloseCurrentFile"),
    method(Function(UnZipPosition), "Position as integer"),
    method(Function(UnZipEOF), "EOF as integer"),
    method(Function(UnZipReadCurrentFile), "ReadCurrentFile(size as integer) as string"),
    method(Function(UnZipGetOffset), "Offset as integer", Function(UnZipSetOffset)),
    method(Function(UnZipOpenCurrentFile), "OpenCurrentFile"),
    method(Function(UnZipOpenCurrentFilePassword), "OpenCurrentFile(password as string)"),
    method(Function(UnZipOpenCurrentFileRaw), "OpenCurrentFile(byref method as integer, byref level as integer, raw as boolean)"),
    method(Function(UnZipOpenCurrentFileRawPassword),
           "OpenCurrentFile(byref method as integer, byref level as integer, raw as boolean, password as string)"),
    method(Function(UnZipGetLocalExtrafield), "GetLocalExtrafield as string"),
};

// A shared method takes no object. UnZipCompareFileNames is the only function here whose first
// parameter is not a HostObject.
PluginMethodRecord unzipSharedMethods[] = {
    method(Function(UnZipCompareFileNames),
           "CompareFileNames(filename1 as string, filename2 as string, CaseSensitive as integer) as integer"),
};

// This list begins with unzip's own status codes, from UnzipOk to UnzipCRCError; the strategy,
// compression and method entries after them repeat zipConstants.
PluginConstantRecord unzipConstants[] = {
    {"UnzipOk=0", {0, 0}},
    {"UnzipEndOfListError=-100", {0, 0}},
    {"UnzipParameterError=-102", {0, 0}},
    {"UnzipBadUnZipFile=-103", {0, 0}},
    {"UnzipInternalError=-104", {0, 0}},
    {"UnzipCRCError=-105", {0, 0}},
    {"StrategyDefault=0", {0, 0}},
    {"StrategyFiltered=1", {0, 0}},
    {"StrategyHuffmanOnly=2", {0, 0}},
    {"StrategyRLE=3", {0, 0}},
    {"StrategyFixed=4", {0, 0}},
    {"CompressionNo=0", {0, 0}},
    {"CompressionBestSpeed=1", {0, 0}},
    {"CompressionBestCompression=9", {0, 0}},
    {"CompressionDefault=-1", {0, 0}},
    {"MethodNone=0", {0, 0}},
    {"MethodDeflated=8", {0, 0}},
};

// --- UnZipFileInfoDWK: the first nine in ZipFileInfoDWK's order.

PluginPropertyRecord unzipFileInfoProperties[] = {
    field("Second", "integer", 4),
    field("Minute", "integer", 8),
    field("Hour", "integer", 12),
    field("Day", "integer", 16),
    field("Month", "integer", 20),
    field("Year", "integer", 24),
    field("DosDate", "integer", 44),
    field("InternalFileAttributes", "integer", 76),
    field("ExternalFileAttributes", "integer", 80),
    field("Version", "integer", 28),
    field("VersionNeeded", "integer", 32),
    field("Flag", "integer", 36),
    field("CompressionMethod", "integer", 40),
    field("CRC", "integer", 48),
    field("CompressedSize", "integer", 52),
    field("UncompressedSize", "integer", 56),
    field("SizeFilename", "integer", 60),
    field("SizeFileExtra", "integer", 64),
    field("SizeFileComment", "integer", 68),
    field("DiskNumStart", "integer", 72),
    field("Date", "Date", 0),
};

// --- UnZipFilePositionDWK

PluginPropertyRecord unzipFilePositionProperties[] = {
    field("PositionInZipDirectory", "integer", 0),
    field("NumberOfFile", "integer", 4),
};

}

// ZipInit and ZipExit run when the host creates and destroys an object's data. The declared
// Constructor method is a separate call to ZipConstructor. Lasterror at 0 and Handle at 4 lie
// inside the ArchiveData area, which unzipRecord shares.
PluginClassRecord zipRecord = ClassRecord({.name = "ZipDWK",
                                            .dataSize = sizeof(ArchiveData),
                                            .constructor = ZipInit,
                                            .destructor = ZipExit,
                                            .properties = zipProperties,
                                            .methods = zipMethods,
                                            .constants = zipConstants,
                                            .flags = kClassFlags});

// No constructor or destructor is set, so the host does nothing extra when such an object's data
// is made or dropped.
PluginClassRecord zipFileInfoRecord = ClassRecord({.name = "ZipFileInfoDWK",
                                                    .dataSize = sizeof(ZipFileInfoData),
                                                    .properties = zipFileInfoProperties,
                                                    .methods = zipFileInfoMethods,
                                                    .flags = kClassFlags});

// This is the only record with shared methods. Its properties use the same ArchiveData offsets as
// ZipDWK.
PluginClassRecord unzipRecord = ClassRecord({.name = "UnZipDWK",
                                              .dataSize = sizeof(ArchiveData),
                                              .constructor = UnZipInit,
                                              .destructor = UnZipExit,
                                              .properties = unzipProperties,
                                              .methods = unzipMethods,
                                              .constants = unzipConstants,
                                              .sharedMethods = unzipSharedMethods,
                                              .flags = kClassFlags});

// It has a destructor but no constructor. Such objects are made by NewUnZipFileInfo, not through a
// declared Constructor. The property list is ordered by name, not by offset: Date sits at 0, the
// six time fields follow at 4 to 24, and DosDate at 44 lies between CompressionMethod at 40 and
// CRC at 48.
PluginClassRecord unzipFileInfoRecord = ClassRecord({.name = "UnZipFileInfoDWK",
                                                      .dataSize = sizeof(UnZipFileInfoData),
                                                      .destructor = UnZipFileInfoExit,
                                                      .properties = unzipFileInfoProperties,
                                                      .flags = kClassFlags});

// A plain pair of integers. NewUnZipFilePosition fills it, and ReadUnZipFilePosition reads it back
// as (0, 0) for nil.
PluginClassRecord unzipFilePositionRecord = ClassRecord({.name = "UnZipFilePositionDWK",
                                                          .dataSize = sizeof(UnZipFilePositionData),
                                                          .properties = unzipFilePositionProperties,
                                                          .flags = kClassFlags});

}
