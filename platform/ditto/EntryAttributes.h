#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <span>

namespace ditto {

enum class EntryKind { File, Directory, Symlink };

// The header fields of a zip entry that say what it is and how it looks
// on disk.
struct EntryHeader {
    uint16_t versionMadeBy = 0;      // High byte: the host system, 3 = Unix.
    uint32_t externalAttributes = 0; // Unix mode in the high 16 bits on Unix.
    uint16_t generalFlags = 0;       // Bit 0: encrypted.
    uint32_t dosDateTime = 0;        // DOS date (high 16 bits) and time.
    bool nameEndsWithSlash = false;
    std::span<const unsigned char> extraField; // Central directory extra field.
};

struct EntryAttributes {
    EntryKind kind = EntryKind::File;
    mode_t permissions = 0644; // Only the 0777 bits: never setuid, setgid or sticky.
    timespec mtime{};
    bool encrypted = false;
};

// Kind and permissions come from the Unix mode when the entry was made on
// Unix, otherwise 0644 for files and 0755 for folders. The date is the
// extended timestamp's mtime when present (read past 2038 when the DOS date
// says so), else the DOS date in local time.
EntryAttributes decodeAttributes(const EntryHeader& header);

// The mtime of an Info-ZIP extended timestamp field (0x5455) in an extra
// field, if there is one.
std::optional<int64_t> extendedTimestampMtime(std::span<const unsigned char> extraField);

// A DOS date and time (local time, 2-second steps) as seconds since the epoch.
int64_t dosDateTimeToEpoch(uint32_t dosDateTime);

} // namespace ditto
