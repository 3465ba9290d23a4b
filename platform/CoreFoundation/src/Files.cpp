/*
 * Implements File Manager calls on top of FileRef and PathTable. An FSRef carries the id of the
 * item itself, while an FSSpec carries the id of its parent folder plus the leaf name.
 * FSGetCatalogInfo therefore derives the parent by cutting the path and interning it. FSpMakeFSRef
 * rebuilds the path by looking up the parent id and appending the name. The root is the FSSpec
 * with parID fsRtParID and name "/".
 */
#include "FileRef.h"
#include "PathTable.h"
#include "Unicode.h"

#include <CoreServices/Files.h>

#include <algorithm>
#include <cstring>
#include <string_view>

using tcf::Item;
using tcf::PathTable;

namespace {

// A Str63 holds a length byte before the name bytes, so the name gets one byte less than the
// type's size.
constexpr std::size_t kMaxSpecName = sizeof(Str63) - 1;
constexpr std::size_t kMaxUniName = sizeof(HFSUniStr255::unicode) / sizeof(UniChar);

// "/a/b" gives "b"; "/" is its own leaf, and that is how the root's FSSpec is named.
std::string_view leafOf(const std::string &path) {
    if (path == "/")
        return path;
    return std::string_view(path).substr(path.rfind('/') + 1);
}

// "/a/b" gives "/a"; "/a" gives "/" because its only slash is at 0.
std::string parentOf(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// An FSSpec names one item inside one folder, never a path.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

} // namespace

extern "C" {

OSStatus FSPathMakeRef(const UInt8 *path, FSRef *ref, Boolean *isDirectory) {
    if (!ref)
        return paramErr;
    Item item;
    if (OSStatus err = tcf::itemForPath(reinterpret_cast<const char *>(path), item))
        return err;
    tcf::fillRef(item.id, ref);
    if (isDirectory)
        *isDirectory = item.isDirectory;
    return noErr;
}

OSStatus FSRefMakePath(const FSRef *ref, UInt8 *path, UInt32 maxPathSize) {
    if (!path || maxPathSize == 0)
        return paramErr;
    // Cleared first so that a failed call leaves an empty string.
    path[0] = '\0';
    Item item;
    if (OSStatus err = tcf::itemForRef(ref, item))
        return err;
    if (item.path.size() + 1 > maxPathSize)
        return paramErr;
    std::memcpy(path, item.path.c_str(), item.path.size() + 1);
    return noErr;
}

OSErr FSGetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo,
                       FSCatalogInfo *catalogInfo, HFSUniStr255 *outName, FSSpec *fsSpec,
                       FSRef *parentRef) {
    Item item;
    if (OSStatus err = tcf::itemForRef(ref, item))
        return static_cast<OSErr>(err);

    // Work everything out before writing anything, so a failed call leaves
    // the caller's buffers as they were.
    const bool isRoot = item.id == fsRtDirID;
    // Interning the parent may hand out a new id, since a folder is not interned until something
    // names it.
    const std::uint32_t parentId =
        isRoot ? static_cast<std::uint32_t>(fsRtParID) : PathTable::instance().intern(parentOf(item.path));
    const std::string_view leaf = leafOf(item.path);
    tcf::Units name;
    // A leaf that does not decode, or is longer than the unicode array, fails the call whichever
    // outputs were asked for.
    if (!tcf::decodeUtf8(leaf, name) || name.size() > kMaxUniName)
        return bdNamErr;
    // The byte limit applies only when an FSSpec is wanted.
    if (fsSpec && leaf.size() > kMaxSpecName)
        return bdNamErr;

    if (catalogInfo) {
        if (whichInfo & kFSCatInfoNodeFlags)
            catalogInfo->nodeFlags = item.isDirectory ? kFSNodeIsDirectoryMask : 0;
        if (whichInfo & kFSCatInfoVolume)
            catalogInfo->volume = kFSRootVolumeRefNum;
        if (whichInfo & kFSCatInfoParentDirID)
            catalogInfo->parentDirID = parentId;
        if (whichInfo & kFSCatInfoNodeID)
            catalogInfo->nodeID = item.id;
    }
    if (outName) {
        outName->length = static_cast<UInt16>(name.size());
        std::copy(name.begin(), name.end(), outName->unicode);
    }
    if (fsSpec) {
        std::memset(fsSpec, 0, sizeof *fsSpec);
        fsSpec->vRefNum = kFSRootVolumeRefNum;
        fsSpec->parID = static_cast<SInt32>(parentId);
        fsSpec->name[0] = static_cast<unsigned char>(leaf.size());
        std::memcpy(fsSpec->name + 1, leaf.data(), leaf.size());
    }
    if (parentRef) {
        // The root has no parent to name, so its parentRef is zeroed.
        if (isRoot)
            std::memset(parentRef, 0, sizeof *parentRef);
        else
            tcf::fillRef(parentId, parentRef);
    }
    return noErr;
}

OSErr FSpMakeFSRef(const FSSpec *source, FSRef *newRef) {
    if (!source || !newRef)
        return paramErr;
    if (source->vRefNum != kFSRootVolumeRefNum)
        return nsvErr;
    // The length byte can claim more than the 63 bytes the name has room for.
    if (source->name[0] > kMaxSpecName)
        return bdNamErr;
    const std::string_view name(reinterpret_cast<const char *>(source->name + 1), source->name[0]);
    const auto parID = static_cast<std::uint32_t>(source->parID);
    // This matches the FSSpec that FSGetCatalogInfo writes for the root.
    if (parID == fsRtParID) {
        if (name != "/")
            return fnfErr;
        tcf::fillRef(fsRtDirID, newRef);
        return noErr;
    }
    // A slash, NUL, "." or ".." is refused, so the name adds exactly one component to the parent
    // path.
    if (!isPlainName(name))
        return bdNamErr;
    auto parent = PathTable::instance().lookup(parID);
    if (!parent)
        return fnfErr;
    std::string path = *parent == "/" ? std::string() : *parent;
    path += '/';
    path += name;
    Item item;
    // itemForPath canonicalizes again, so a leaf that is a symbolic link yields the id of its
    // target.
    if (OSStatus err = tcf::itemForPath(path.c_str(), item))
        return static_cast<OSErr>(err);
    tcf::fillRef(item.id, newRef);
    return noErr;
}

} // extern "C"
