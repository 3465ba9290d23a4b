// Entry names compared and searched by the archive classes' own rule:
// CaseSensitive 1 compares bytes like strcmp; every other value folds the
// ASCII letters a-z to A-Z first. Debian's minizip would compare
// case-sensitively for 0 on Linux, so every value but 1 is passed on as 2.
#pragma once

#include <minizip/unzip.h>

#include <cstdint>

namespace zarvel {

// For 1 the strcmp result; otherwise -1, 0 or 1, the folded bytes compared
// as signed 8-bit values and a name that ends first the smaller.
int CompareFileNames(char const* name1, char const* name2, int32_t caseSensitive);

// Makes the first entry whose name compares equal current: UNZ_OK. When no
// entry does, the entry that was current stays so and the result is
// UNZ_END_OF_LIST_OF_FILE (or the error that ended the walk); a name of 256
// bytes or more gives UNZ_PARAMERROR without a search.
int LocateEntry(unzFile archive, char const* name, int32_t caseSensitive);

}
