/*
 * Translates between paths, Items and FSRefs. An FSRef's hidden bytes carry three words: a fixed
 * magic value, the process key from PathTable and the path's id. itemForPath canonicalizes the
 * path, checks that it is UTF-8, stats it and interns it. itemForRef checks the magic value and
 * the key, looks up the id and stats again, so a ref to a removed item fails.
 */
#include "FileRef.h"

#include "PathTable.h"
#include "Unicode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace tcf {
namespace {

constexpr std::uint32_t kRefMagic = 0x54465352; // "TFSR"

// Where each word sits in FSRef::hidden; the rest stays zero.
enum : std::size_t { kMagicAt = 0, kKeyAt = 4, kIdAt = 8 };

// memcpy reads the word whatever the alignment of hidden.
std::uint32_t readWord(const FSRef *ref, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, ref->hidden + at, sizeof v);
    return v;
}

void writeWord(FSRef *ref, std::size_t at, std::uint32_t v) {
    std::memcpy(ref->hidden + at, &v, sizeof v);
}

// Missing items and broken path components map to fnfErr; any other error is ioErr.
OSStatus errorFor(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return fnfErr;
    case ENAMETOOLONG:
        return bdNamErr;
    default:
        return ioErr;
    }
}

OSStatus statItem(Item &item) {
    struct stat st;
    if (stat(item.path.c_str(), &st) != 0)
        return errorFor(errno);
    item.isDirectory = S_ISDIR(st.st_mode);
    return noErr;
}

} // namespace

void fillRef(std::uint32_t id, FSRef *ref) {
    std::memset(ref->hidden, 0, sizeof ref->hidden);
    writeWord(ref, kMagicAt, kRefMagic);
    writeWord(ref, kKeyAt, PathTable::instance().key());
    writeWord(ref, kIdAt, id);
}

OSStatus itemForPath(const char *path, Item &item) {
    if (!path || path[0] != '/')
        return paramErr;
    Units ignored;
    if (!decodeUtf8(path, ignored))
        return bdNamErr;
    // realpath with a null buffer allocates the result with malloc, hence the free deleter.
    std::unique_ptr<char, decltype(&std::free)> canonical(realpath(path, nullptr), &std::free);
    if (!canonical)
        return errorFor(errno);
    item.path = canonical.get();
    // A symbolic link may lead to a name that is not UTF-8 either.
    if (!decodeUtf8(item.path, ignored))
        return bdNamErr;
    if (OSStatus err = statItem(item))
        return err;
    // Interning only after stat succeeds means ids are handed out only for items that existed.
    item.id = PathTable::instance().intern(item.path);
    return noErr;
}

OSStatus itemForRef(const FSRef *ref, Item &item) {
    if (!ref)
        return paramErr;
    if (readWord(ref, kMagicAt) != kRefMagic || readWord(ref, kKeyAt) != PathTable::instance().key())
        return nsvErr;
    std::uint32_t id = readWord(ref, kIdAt);
    auto path = PathTable::instance().lookup(id);
    if (!path)
        return nsvErr;
    item.id = id;
    item.path = std::move(*path);
    return statItem(item);
}

} // namespace tcf
