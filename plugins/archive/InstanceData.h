// The instance data of the archive classes. The launcher reads and writes
// these fields in place, so their layout is fixed word by word.
#pragma once

#include "ClassRecords.h"
#include "PluginInterface.h"

#include <cstddef>
#include <cstdint>

namespace zarvel {

// ZipDWK and UnZipDWK.
struct ArchiveData {
    int32_t lastError;
    uint32_t handle; // minizip's handle; 0 when no archive is open
};

// The layout of minizip's zip_fileinfo, field for field.
struct ZipFileInfoData {
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t day;
    int32_t month; // 0-11
    int32_t year;
    int32_t dosDate;
    int32_t internalAttributes;
    int32_t externalAttributes;
};

struct UnZipFileInfoData {
    HostObject date; // owned reference, or nil
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t day;
    int32_t month; // 0-11
    int32_t year;
    int32_t version;
    int32_t versionNeeded;
    int32_t flag;
    int32_t compressionMethod;
    int32_t dosDate;
    int32_t crc;
    int32_t compressedSize;
    int32_t uncompressedSize;
    int32_t sizeFilename;
    int32_t sizeFileExtra;
    int32_t sizeFileComment;
    int32_t diskNumStart;
    int32_t internalAttributes;
    int32_t externalAttributes;
};

struct UnZipFilePositionData {
    int32_t positionInZipDirectory;
    int32_t numberOfFile;
};

#if defined(__i386__)
static_assert(sizeof(ArchiveData) == 8);
static_assert(sizeof(ZipFileInfoData) == 36);
static_assert(sizeof(UnZipFileInfoData) == 84);
static_assert(offsetof(UnZipFileInfoData, dosDate) == 44);
static_assert(offsetof(UnZipFileInfoData, externalAttributes) == 80);
static_assert(sizeof(UnZipFilePositionData) == 8);
// The handle field holds minizip's pointer itself.
static_assert(sizeof(void*) == sizeof(uint32_t));
#endif

using plugin_frame::InstanceData;

template<class Handle>
Handle HandleOf(ArchiveData const& data)
{
    return reinterpret_cast<Handle>(static_cast<uintptr_t>(data.handle));
}

inline uint32_t HandleWord(void* handle)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

}
