// What an FSRef holds, and the look-ups every file call shares.
#pragma once

#include <CoreServices/Files.h>

#include <cstdint>
#include <string>

namespace tcf {

struct Item {
    std::uint32_t id = 0;
    std::string path; // canonical
    bool isDirectory = false;
};

// Canonicalizes an absolute UTF-8 path (symbolic links resolved) and names
// the item. paramErr for NULL, empty or relative paths, bdNamErr for paths
// that are not UTF-8 or too long, fnfErr when the item does not exist.
OSStatus itemForPath(const char *path, Item &item);

// The item ref names, checked to still exist. paramErr for NULL, nsvErr for
// bytes that are no FSRef of this process, fnfErr when the item is gone.
OSStatus itemForRef(const FSRef *ref, Item &item);

void fillRef(std::uint32_t id, FSRef *ref);

} // namespace tcf
