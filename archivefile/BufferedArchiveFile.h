// Reading a zip archive through minizip with file functions of our own.
//
// minizip's default functions go through the C library, which turns every
// 16 KiB that minizip asks for into a seek and two reads. These read with
// pread into a few large windows instead: minizip's reads of the central
// directory and of an entry's data each stay inside a window of their own,
// so a walk costs one read per window's worth of archive and no seeks.
// Shared by the archive bundle, ditto and the launcher's survey.
#pragma once

#include <minizip/unzip.h>

#include <cstddef>
#include <cstdint>

namespace zarvel {

// The size of each read from the archive file, as bsdtar reads. The two
// windows live in the launcher during the walk, whose whole peak must stay
// under 8 MiB: 256 KiB windows cost it half a MiB for no time that the
// benchmark could tell apart (a read of 64 KiB from the page cache takes
// about 10 µs; a 1 GiB entry needs some 8,000 of them).
constexpr size_t kArchiveWindowSize = 64 * 1024;

// The archive file under an archive that OpenBufferedArchive opened; it
// lives until minizip closes the archive.
struct ArchiveFile;

// unzOpen2_64 over the buffered read-only file functions: the archive, or
// null when the path is null, the file cannot be opened or is not a zip
// archive. Smaller windows cost less memory for a reader that mostly reads
// an entry's data, which minizip asks for 16 KiB at a time.
unzFile OpenBufferedArchive(char const* path, size_t windowSize = kArchiveWindowSize);

// The file under `archive`; null for an archive OpenBufferedArchive did not
// open.
ArchiveFile* BufferedFileOf(unzFile archive);

// Reads up to `size` bytes at `offset` of the file into `buffer`, outside
// minizip: a read of a window's size or more goes straight into `buffer`,
// a smaller one through the windows. The count read; it falls short at the
// end of the file and on a read error, which minizip's error test then
// reports.
size_t ReadArchiveAt(ArchiveFile& file, uint64_t offset, void* buffer, size_t size);

}
