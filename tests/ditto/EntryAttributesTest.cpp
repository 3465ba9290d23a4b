// How one entry's header turns into a kind, a mode and a date on disk.
#include "support/ScopedTimeZone.h"

#include "ArchiveBuilder.h"
#include "DittoFixture.h"
#include "EntryAttributes.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <string>

namespace fs = std::filesystem;

namespace ditto_test {
namespace {

// The DOS date of an entry read as local time, as the tool must.
int64_t localTime(const std::array<int, 6>& date)
{
    struct tm fields{};
    fields.tm_year = date[0] - 1900;
    fields.tm_mon = date[1] - 1;
    fields.tm_mday = date[2];
    fields.tm_hour = date[3];
    fields.tm_min = date[4];
    fields.tm_sec = date[5];
    fields.tm_isdst = -1;
    return mktime(&fields);
}

ZipEntry withSystem(ZipEntry entry, int system, uint32_t attributes)
{
    entry.createSystem = system;
    entry.externalAttributes = attributes;
    return entry;
}

ZipEntry withExtendedMtime(ZipEntry entry, int32_t mtime)
{
    entry.extendedMtime = mtime;
    return entry;
}

struct AttributeCase {
    std::string label;
    ZipEntry entry;
    char type;
    mode_t permissions;
    std::optional<int64_t> mtime; // Unset: the entry's DOS date in local time.
};

using EntryAttributes = DittoCaseTest<AttributeCase>;

TEST_P(EntryAttributes, AreAppliedOnDisk)
{
    const AttributeCase& c = GetParam();
    buildZip(archive(), {c.entry});

    ProcessResult result = extract();

    EXPECT_EQ(0, result.exitCode) << result.err;
    Snapshot extracted = takeSnapshot(destination());
    std::string path = c.entry.name;
    if (path.back() == '/')
        path.pop_back();
    ASSERT_EQ(1u, extracted.count(path)) << ::testing::PrintToString(namesOf(extracted));
    const Node& node = extracted[path];
    EXPECT_EQ(c.type, node.type);
    EXPECT_EQ(c.permissions, node.permissions) << std::oct << node.permissions;
    EXPECT_EQ(c.mtime ? *c.mtime : localTime(c.entry.dosDate), node.mtime);
    if (c.type == 'f') {
        EXPECT_EQ(c.entry.data, node.content);
    }
}

ZipEntry withDosDate(ZipEntry entry, std::array<int, 6> date)
{
    entry.dosDate = date;
    return entry;
}

// 2030-05-06 07:08:09 UTC, unlike any DOS date used here.
constexpr int32_t extendedTime = 1904022489;
// 1906: the field is signed, and the DOS date (2010) does not say otherwise.
constexpr int32_t before1970 = -2000000000;
// 2090-01-01 00:00:00 UTC wraps negative in the signed field; its DOS date
// tells it apart from 1953.
constexpr int64_t in2090 = 3786825600;
constexpr int32_t in2090Wrapped = static_cast<int32_t>(in2090 - (int64_t{1} << 32));

INSTANTIATE_TEST_SUITE_P(
    ditto, EntryAttributes,
    ::testing::Values(
        AttributeCase{"unix_executable", fileEntry("run.sh", "#!/bin/sh\n", 0100755), 'f', 0755, {}},
        AttributeCase{"unix_private", fileEntry("key.pem", "k", 0100600), 'f', 0600, {}},
        AttributeCase{"unix_readonly", fileEntry("ro.txt", "r", 0100444), 'f', 0444, {}},
        // Bits the umask would take from a new file stay.
        AttributeCase{"unix_writable_by_all", fileEntry("all.txt", "a", 0100666), 'f', 0666, {}},
        AttributeCase{"setuid_setgid_sticky_dropped", fileEntry("suid", "s", 0107755), 'f', 0755, {}},
        AttributeCase{"sticky_folder_dropped", folderEntry("shared/", 041777), 'd', 0777, {}},
        AttributeCase{"unix_folder", folderEntry("private/", 040700), 'd', 0700, {}},
        AttributeCase{"dos_file_default", withSystem(fileEntry("dos.txt", "d"), 0, 0x20), 'f', 0644, {}},
        AttributeCase{"dos_folder_default", withSystem(folderEntry("dosdir/"), 0, 0x10), 'd', 0755, {}},
        AttributeCase{"dos_folder_without_slash", withSystem(fileEntry("dosdir", ""), 0, 0x10), 'd', 0755, {}},
        AttributeCase{"unix_host_without_mode", withSystem(fileEntry("nomode.txt", "n"), 3, 0x20), 'f', 0644, {}},
        AttributeCase{"slash_wins_over_file_mode", withSystem(folderEntry("odd/"), 3, unixAttributes(0100644)),
                      'd', 0755, {}},
        AttributeCase{"extended_timestamp_preferred",
                      withExtendedMtime(fileEntry("ut.txt", "u"), extendedTime), 'f', 0644, extendedTime},
        AttributeCase{"extended_timestamp_on_folder",
                      withExtendedMtime(folderEntry("utdir/"), extendedTime), 'd', 0755, extendedTime},
        AttributeCase{"extended_timestamp_before_1970",
                      withExtendedMtime(fileEntry("old.txt", "o"), before1970), 'f', 0644, before1970},
        AttributeCase{"extended_timestamp_after_2038",
                      withExtendedMtime(withDosDate(fileEntry("future.txt", "f"), {2090, 1, 1, 0, 0, 0}),
                                        in2090Wrapped),
                      'f', 0644, in2090},
        AttributeCase{"dos_date_only", withDosDate(fileEntry("dos-date.txt", "d"), {1999, 12, 31, 23, 59, 58}),
                      'f', 0644, {}},
        // Past what a 32-bit time_t holds, up to the DOS date's last year.
        AttributeCase{"dos_date_2040", withDosDate(fileEntry("2040.txt", "d"), {2040, 2, 29, 12, 30, 4}),
                      'f', 0644, {}},
        AttributeCase{"dos_date_2100_folder", withDosDate(folderEntry("2100/"), {2100, 12, 31, 23, 59, 58}),
                      'd', 0755, {}},
        AttributeCase{"dos_date_2107", withDosDate(fileEntry("2107.txt", "d"), {2107, 12, 31, 23, 59, 58}),
                      'f', 0644, {}}),
    caseLabel<AttributeCase>);

using ditto_Folders = DittoTest;

TEST_F(ditto_Folders, ReadOnlyFolderStillReceivesItsFiles)
{
    // The folder's entry comes first; its 0555 mode must wait until its
    // files are in, or a non-root run could not write them.
    buildZip(archive(), {folderEntry("ro/", 040555), fileEntry("ro/inside.txt", "in", 0100444),
                         folderEntry("ro/sub/", 040555), fileEntry("ro/sub/deeper.txt", "deep", 0100644)});

    ProcessResult result = extract();

    EXPECT_EQ(0, result.exitCode) << result.err;
    Snapshot extracted = takeSnapshot(destination());
    EXPECT_EQ(0555u, extracted["ro"].permissions);
    EXPECT_EQ(0555u, extracted["ro/sub"].permissions);
    EXPECT_EQ("in", extracted["ro/inside.txt"].content);
    EXPECT_EQ("deep", extracted["ro/sub/deeper.txt"].content);
}

// DOS dates are read in the local zone without mktime (which re-reads the
// zone file on every call); the moment must still be the one mktime gives,
// on both sides of a daylight-saving change and south of the equator.
TEST(ditto_DosDates, AreReadInTheLocalZoneLikeMktime)
{
    const std::array<std::array<int, 6>, 7> dates{{{1980, 1, 1, 0, 0, 0},
                                                   {2015, 3, 14, 10, 20, 30},
                                                   {2024, 3, 31, 1, 30, 0},
                                                   {2024, 3, 31, 4, 0, 0},
                                                   {2024, 10, 27, 4, 0, 0},
                                                   {2024, 7, 1, 23, 59, 58},
                                                   {2107, 12, 31, 23, 59, 58}}};
    testsupport::ScopedTimeZone timeZone("UTC");
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu"}) {
        testsupport::ScopedTimeZone::set(zone);
        for (const auto& date : dates) {
            uint32_t dos = static_cast<uint32_t>(date[0] - 1980) << 25 | static_cast<uint32_t>(date[1]) << 21 |
                           static_cast<uint32_t>(date[2]) << 16 | static_cast<uint32_t>(date[3]) << 11 |
                           static_cast<uint32_t>(date[4]) << 5 | static_cast<uint32_t>(date[5] / 2);
            EXPECT_EQ(localTime(date), ditto::dosDateTimeToEpoch(dos))
                << zone << " " << date[0] << "-" << date[1] << "-" << date[2] << " " << date[3] << ":" << date[4];
        }
    }
}

} // namespace
} // namespace ditto_test
