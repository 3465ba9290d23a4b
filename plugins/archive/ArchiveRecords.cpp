// The class records the host reads word by word. Writable: the host writes
// each record's data offset at registration.
#include "ArchiveClasses.h"

namespace zarvel {

namespace {

constexpr uint32_t kClassFlags = 4;
constexpr uint32_t kMethodFlags = 4;
constexpr uint32_t kPropertyFlags = 6;

template<class F>
void* fn(F* f)
{
    return reinterpret_cast<void*>(f);
}

// Properties without accessor functions: the host reads and writes the
// field itself.
PluginPropertyRecord field(char const* name, char const* type, uint32_t offset)
{
    return {nullptr, name, type, kPropertyFlags, kPluginNoAccessor, kPluginNoAccessor, offset, {0, 0, 0}};
}

PluginMethodRecord method(void* function, char const* declaration, void* setter = nullptr)
{
    return {function, setter, declaration, kMethodFlags};
}

PluginClassRecord record(char const* name, uint32_t dataSize, PluginObjectFunction constructor,
                         PluginObjectFunction destructor, PluginPropertyRecord* properties, uint32_t propertyCount,
                         PluginMethodRecord* methods, uint32_t methodCount, PluginConstantRecord* constants,
                         uint32_t constantCount, PluginMethodRecord* shared, uint32_t sharedCount)
{
    PluginClassRecord r{};
    r.version = kPluginInterfaceVersion;
    r.name = name;
    r.dataSize = dataSize;
    r.constructor = constructor;
    r.destructor = destructor;
    r.properties = properties;
    r.propertyCount = propertyCount;
    r.methods = methods;
    r.methodCount = methodCount;
    r.constants = constants;
    r.constantCount = constantCount;
    r.flags = kClassFlags;
    r.sharedMethods = shared;
    r.sharedMethodCount = sharedCount;
    return r;
}

template<size_t N>
constexpr uint32_t count(PluginPropertyRecord (&)[N])
{
    return N;
}
template<size_t N>
constexpr uint32_t count(PluginMethodRecord (&)[N])
{
    return N;
}
template<size_t N>
constexpr uint32_t count(PluginConstantRecord (&)[N])
{
    return N;
}

// --- ZipDWK

PluginPropertyRecord zipProperties[] = {
    field("Lasterror", "integer", 0),
    field("Handle", "integer", 4),
};

// The declarations are also the tails of the launcher's lookup keys and must
// match them byte for byte.
PluginMethodRecord zipMethods[] = {
    method(fn(ZipConstructor), "Constructor(file as folderitem, append as integer)"),
    method(fn(ZipWrite), "Write(data as string)"),
    method(fn(ZipClose), "Close(GlobalComment as string=\"\")"),
    method(fn(ZipCloseFile), "CloseFile"),
    method(fn(ZipCloseFileRaw), "CloseFileRaw(UncompressedSize as integer, CRC32 as integer)"),
    method(fn(ZipCreateFile),
           "CreateFile(Filename as string, FileInfo as ZipFileInfoDWK, ExtraLocal as string, ExtraGlobal as string, "
           "Comment as String, CompressionMethod as integer, Level as Integer)"),
    method(fn(ZipCreateFileRaw),
           "CreateFile(Filename as string, FileInfo as ZipFileInfoDWK, ExtraLocal as string, ExtraGlobal as string, "
           "Comment as String, CompressionMethod as integer, Level as Integer, Raw as boolean)"),
    method(fn(ZipCreateFileFull),
           "CreateFile(Filename as string, FileInfo as ZipFileInfoDWK, ExtraLocal as string, ExtraGlobal as string, "
           "Comment as String, CompressionMethod as integer, Level as Integer, Raw as boolean, WindowBits as integer, "
           "MemLevel as integer, Strategy as integer, Password as string, crcForCtypting as integer)"),
};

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

PluginMethodRecord zipFileInfoMethods[] = {
    method(fn(ZipFileInfoSetDate), "SetDate(d as date)"),
};

// --- UnZipDWK

PluginPropertyRecord unzipProperties[] = {
    field("Lasterror", "integer", 0),
    field("Handle", "integer", 4),
};

PluginMethodRecord unzipMethods[] = {
    method(fn(UnZipFileInfo), "FileInfo as UnZipFileInfoDWK"),
    method(fn(UnZipFileName), "FileName as string"),
    method(fn(UnZipGetFilePosition), "FilePosition as UnZipFilePositionDWK", fn(UnZipSetFilePosition)),
    method(fn(UnZipLocateFile), "LocateFile(filename as string, CaseSensitive as integer)"),
    method(fn(UnZipComment), "Comment as string"),
    method(fn(UnZipCommentSize), "CommentSize as integer"),
    method(fn(UnZipCount), "Count as integer"),
    method(fn(UnZipConstructor), "Constructor(file as folderitem)"),
    method(fn(UnZipClose), "Close"),
    method(fn(UnZipGoToFirstFile), "GoToFirstFile"),
    method(fn(UnZipGoToNextFile), "GoToNextFile"),
    method(fn(UnZipCloseCurrentFile), "CloseCurrentFile"),
    method(fn(UnZipPosition), "Position as integer"),
    method(fn(UnZipEOF), "EOF as integer"),
    method(fn(UnZipReadCurrentFile), "ReadCurrentFile(size as integer) as string"),
    method(fn(UnZipGetOffset), "Offset as integer", fn(UnZipSetOffset)),
    method(fn(UnZipOpenCurrentFile), "OpenCurrentFile"),
    method(fn(UnZipOpenCurrentFilePassword), "OpenCurrentFile(password as string)"),
    method(fn(UnZipOpenCurrentFileRaw), "OpenCurrentFile(byref method as integer, byref level as integer, raw as boolean)"),
    method(fn(UnZipOpenCurrentFileRawPassword),
           "OpenCurrentFile(byref method as integer, byref level as integer, raw as boolean, password as string)"),
    method(fn(UnZipGetLocalExtrafield), "GetLocalExtrafield as string"),
};

PluginMethodRecord unzipSharedMethods[] = {
    method(fn(UnZipCompareFileNames),
           "CompareFileNames(filename1 as string, filename2 as string, CaseSensitive as integer) as integer"),
};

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

PluginClassRecord zipRecord = record("ZipDWK", sizeof(ArchiveData), ZipInit, ZipExit, zipProperties,
                                     count(zipProperties), zipMethods, count(zipMethods), zipConstants,
                                     count(zipConstants), nullptr, 0);

PluginClassRecord zipFileInfoRecord = record("ZipFileInfoDWK", sizeof(ZipFileInfoData), nullptr, nullptr,
                                             zipFileInfoProperties, count(zipFileInfoProperties), zipFileInfoMethods,
                                             count(zipFileInfoMethods), nullptr, 0, nullptr, 0);

PluginClassRecord unzipRecord = record("UnZipDWK", sizeof(ArchiveData), UnZipInit, UnZipExit, unzipProperties,
                                       count(unzipProperties), unzipMethods, count(unzipMethods), unzipConstants,
                                       count(unzipConstants), unzipSharedMethods, count(unzipSharedMethods));

PluginClassRecord unzipFileInfoRecord = record("UnZipFileInfoDWK", sizeof(UnZipFileInfoData), nullptr,
                                               UnZipFileInfoExit, unzipFileInfoProperties,
                                               count(unzipFileInfoProperties), nullptr, 0, nullptr, 0, nullptr, 0);

PluginClassRecord unzipFilePositionRecord = record("UnZipFilePositionDWK", sizeof(UnZipFilePositionData), nullptr,
                                                   nullptr, unzipFilePositionProperties,
                                                   count(unzipFilePositionProperties), nullptr, 0, nullptr, 0,
                                                   nullptr, 0);

}
