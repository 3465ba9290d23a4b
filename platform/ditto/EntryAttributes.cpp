#include "EntryAttributes.h"

#include <boost/endian/conversion.hpp>

#include <sys/stat.h>

namespace ditto {

namespace {

constexpr unsigned hostUnix = 3;
constexpr uint32_t dosDirectoryAttribute = 0x10;
constexpr uint16_t extendedTimestampTag = 0x5455;

// DOS dates run to 2107 and the extended timestamp to 2106: both reach past
// what a 32-bit time_t holds.
static_assert(sizeof(time_t) == 8, "build with _TIME_BITS=64");

} // namespace

std::optional<int64_t> extendedTimestampMtime(std::span<const unsigned char> extraField)
{
    size_t offset = 0;
    while (offset + 4 <= extraField.size()) {
        uint16_t tag = boost::endian::load_little_u16(&extraField[offset]);
        uint16_t size = boost::endian::load_little_u16(&extraField[offset + 2]);
        offset += 4;
        if (offset + size > extraField.size())
            return std::nullopt; // A malformed field: trust none of the rest.
        if (tag == extendedTimestampTag && size >= 5 && (extraField[offset] & 0x01)) {
            // The field holds a signed 32-bit Unix time.
            return static_cast<int32_t>(boost::endian::load_little_u32(&extraField[offset + 1]));
        }
        offset += size;
    }
    return std::nullopt;
}

int64_t dosDateTimeToEpoch(uint32_t dosDateTime)
{
    struct tm fields{};
    fields.tm_year = static_cast<int>((dosDateTime >> 25) & 0x7f) + 80;
    fields.tm_mon = static_cast<int>((dosDateTime >> 21) & 0x0f) - 1;
    fields.tm_mday = static_cast<int>((dosDateTime >> 16) & 0x1f);
    fields.tm_hour = static_cast<int>((dosDateTime >> 11) & 0x1f);
    fields.tm_min = static_cast<int>((dosDateTime >> 5) & 0x3f);
    fields.tm_sec = static_cast<int>(dosDateTime & 0x1f) * 2;
    // DOS dates carry no zone: the local rules decide. mktime would do, but
    // it re-reads the zone file on every call, a system call per entry; the
    // zone's offset from localtime_r (read once) gives the same moment.
    const time_t asUtc = timegm(&fields);
    struct tm local{};
    time_t moment = asUtc;
    for (int pass = 0; pass < 2; ++pass) {
        if (!localtime_r(&moment, &local))
            return static_cast<int64_t>(asUtc);
        // A second pass settles a date whose offset differs from the one
        // first guessed (the other side of a daylight-saving change).
        moment = asUtc - local.tm_gmtoff;
    }
    return static_cast<int64_t>(moment);
}

EntryAttributes decodeAttributes(const EntryHeader& header)
{
    EntryAttributes attributes;
    attributes.encrypted = (header.generalFlags & 0x01) != 0;

    const uint32_t unixMode = header.externalAttributes >> 16;
    // Some Unix tools leave the mode at zero; that says nothing, so fall back
    // to the defaults rather than make unreadable files.
    if ((header.versionMadeBy >> 8) == hostUnix && unixMode != 0) {
        switch (unixMode & S_IFMT) {
        case S_IFDIR:
            attributes.kind = EntryKind::Directory;
            break;
        case S_IFLNK:
            attributes.kind = EntryKind::Symlink;
            break;
        default:
            // Devices, fifos and sockets are not ours to make: their data is
            // written as a plain file.
            attributes.kind = EntryKind::File;
            break;
        }
        attributes.permissions = static_cast<mode_t>(unixMode & 0777);
    } else {
        bool directory = (header.externalAttributes & dosDirectoryAttribute) != 0;
        attributes.kind = directory ? EntryKind::Directory : EntryKind::File;
        attributes.permissions = directory ? 0755 : 0644;
    }
    // A trailing slash always names a folder. When the mode claims otherwise
    // its bits were meant for something else, so use the folder default.
    if (header.nameEndsWithSlash && attributes.kind != EntryKind::Directory) {
        attributes.kind = EntryKind::Directory;
        attributes.permissions = 0755;
    }

    std::optional<int64_t> mtime = extendedTimestampMtime(header.extraField);
    // The field is a signed 32-bit count, so dates past January 2038 wrap
    // negative. When the DOS date, which has room up to 2107, says the entry
    // is from 2038 or later, read the count as unsigned instead.
    constexpr uint32_t dosYear2038 = (2038 - 1980) << 25;
    if (mtime && *mtime < 0 && header.dosDateTime >= dosYear2038)
        *mtime += int64_t{1} << 32;
    attributes.mtime.tv_sec = static_cast<time_t>(mtime ? *mtime : dosDateTimeToEpoch(header.dosDateTime));
    attributes.mtime.tv_nsec = 0;
    return attributes;
}

} // namespace ditto
