#include "FileNameSearch.h"

#include <cstring>

namespace zarvel {

namespace {

// minizip's limit on the names it searches for.
constexpr size_t kMaxSearchName = 256;

}

int CompareFileNames(char const* name1, char const* name2, int32_t caseSensitive)
{
    return unzStringFileNameCompare(name1, name2, caseSensitive == 1 ? 1 : 2);
}

int LocateEntry(unzFile archive, char const* name, int32_t caseSensitive)
{
    if (!archive || std::strlen(name) >= kMaxSearchName)
        return UNZ_PARAMERROR;
    unz_file_pos current;
    int status = unzGetFilePos(archive, &current);
    if (status != UNZ_OK)
        return status;

    for (status = unzGoToFirstFile(archive); status == UNZ_OK; status = unzGoToNextFile(archive)) {
        // Longer names are cut here; they cannot equal a name this short.
        char entryName[kMaxSearchName + 1] = {};
        // This minizip writes the record even when asked for none.
        unz_file_info info;
        status = unzGetCurrentFileInfo(archive, &info, entryName, kMaxSearchName, nullptr, 0, nullptr, 0);
        if (status != UNZ_OK)
            break;
        if (CompareFileNames(entryName, name, caseSensitive) == 0)
            return UNZ_OK;
    }
    unzGoToFilePos(archive, &current);
    return status;
}

}
