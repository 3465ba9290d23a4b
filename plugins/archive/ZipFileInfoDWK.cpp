// ZipFileInfoDWK: the time and attributes CreateFile records for a new entry.
#include "ArchiveClasses.h"

namespace zarvel {

namespace {

ZipFileInfoData& dataOf(HostObject self)
{
    return InstanceData<ZipFileInfoData>(self, zipFileInfoRecord);
}

uInt word(int32_t value)
{
    return static_cast<uInt>(static_cast<uint32_t>(value));
}

}

void ZipFileInfoSetDate(HostObject self, HostObject date)
{
    // Read all six before changing anything: a Date that cannot be read
    // leaves every field as it was.
    char const* const names[] = {"Second", "Minute", "Hour", "Day", "Month", "Year"};
    int32_t values[6] = {};
    bool readable = date != nullptr;
    for (int i = 0; readable && i < 6; ++i)
        readable = REALGetPropValueInt(date, names[i], &values[i]);
    if (!readable) {
        RaiseNilObjectError("date is nil or invalid");
        return;
    }
    ZipFileInfoData& data = dataOf(self);
    data.second = values[0];
    data.minute = values[1];
    data.hour = values[2];
    data.day = values[3];
    data.month = values[4] - 1; // the Date counts 1-12, minizip 0-11
    data.year = values[5];
    // 0 makes minizip derive the entry's DOS time from the fields above.
    data.dosDate = 0;
}

zip_fileinfo ReadZipFileInfo(HostObject fileInfo)
{
    zip_fileinfo record{};
    if (!fileInfo)
        return record;
    ZipFileInfoData const& data = dataOf(fileInfo);
    record.tmz_date.tm_sec = word(data.second);
    record.tmz_date.tm_min = word(data.minute);
    record.tmz_date.tm_hour = word(data.hour);
    record.tmz_date.tm_mday = word(data.day);
    record.tmz_date.tm_mon = word(data.month);
    record.tmz_date.tm_year = word(data.year);
    record.dosDate = word(data.dosDate);
    record.internal_fa = word(data.internalAttributes);
    record.external_fa = word(data.externalAttributes);
    return record;
}

}
