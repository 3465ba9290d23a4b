// The position in the open entry's uncompressed data, minizip's unztell.
#pragma once

#include <minizip/unzip.h>

#include <cstdint>

namespace zarvel {

// unztell returns a z_off_t, which follows off_t: 64 bits in this build but
// 32 in Debian's i386 libminizip, whose unztell leaves the high word of the
// result to chance. unztell64 has one width on both sides; it answers
// all ones where unztell answers UNZ_PARAMERROR (no archive, no open entry).
static_assert(sizeof(z_off_t) == 8, "this build has a 64-bit off_t");
static_assert(sizeof(ZPOS64_T) == 8);

inline int32_t EntryPosition(unzFile archive)
{
    ZPOS64_T const position = unztell64(archive);
    if (position == ~ZPOS64_T(0))
        return UNZ_PARAMERROR;
    return static_cast<int32_t>(position);
}

}
