// UnZipFileInfoDWK: a snapshot of one entry's directory data, with the
// entry's time also as a framework Date.
#include "ArchiveClasses.h"

namespace zarvel {

namespace {

UnZipFileInfoData& dataOf(HostObject self)
{
    return InstanceData<UnZipFileInfoData>(self, unzipFileInfoRecord);
}

// Keeps the low 32 bits as a signed word: 4294967295 becomes -1, so a CRC or size of 2^31 or more
// reads back negative.
int32_t word(uLong value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The Date counts months 1-12, minizip 0-11.
HostObject newDate(tm_unz const& time)
{
    HostObject date = PluginNewInstance("date");
    // A null Date ends here, and NewUnZipFileInfo then leaves the date field nil.
    if (!date)
        return nullptr;
    REALSetPropValueInt(date, "Second", word(time.tm_sec));
    REALSetPropValueInt(date, "Minute", word(time.tm_min));
    REALSetPropValueInt(date, "Hour", word(time.tm_hour));
    REALSetPropValueInt(date, "Year", word(time.tm_year));
    REALSetPropValueInt(date, "Month", word(time.tm_mon) + 1);
    REALSetPropValueInt(date, "Day", word(time.tm_mday));
    return date;
}

}

// Fills a new info object from minizip's record, each number through word, then makes the Date; a
// failed host allocation gives null, while a failed Date still returns the object with its date
// nil.
HostObject NewUnZipFileInfo(unz_file_info const& info)
{
    HostObject object = PluginNewInstance("UnZipFileInfoDWK");
    if (!object)
        return nullptr;
    UnZipFileInfoData& data = dataOf(object);
    data.second = word(info.tmu_date.tm_sec);
    data.minute = word(info.tmu_date.tm_min);
    data.hour = word(info.tmu_date.tm_hour);
    data.day = word(info.tmu_date.tm_mday);
    data.month = word(info.tmu_date.tm_mon);
    data.year = word(info.tmu_date.tm_year);
    data.version = word(info.version);
    data.versionNeeded = word(info.version_needed);
    data.flag = word(info.flag);
    data.compressionMethod = word(info.compression_method);
    data.dosDate = word(info.dosDate);
    data.crc = word(info.crc);
    data.compressedSize = word(info.compressed_size);
    data.uncompressedSize = word(info.uncompressed_size);
    data.sizeFilename = word(info.size_filename);
    data.sizeFileExtra = word(info.size_file_extra);
    data.sizeFileComment = word(info.size_file_comment);
    data.diskNumStart = word(info.disk_num_start);
    data.internalAttributes = word(info.internal_fa);
    data.externalAttributes = word(info.external_fa);
    HostObject date = newDate(info.tmu_date);
    // Read the data afresh: making the Date ran host code.
    dataOf(object).date = date;
    return object;
}

// The field is cleared before the unlock, so a second call finds nil and does not unlock the Date
// twice.
void UnZipFileInfoExit(HostObject self)
{
    UnZipFileInfoData& data = dataOf(self);
    if (!data.date)
        return;
    HostObject date = data.date;
    data.date = nullptr;
    REALUnlockObject(date);
}

}
