#include "FolderItemPaths.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// The item itself, when it exists.
CFURLRef urlOfExistingItem(HostObject item)
{
    FSRef ref;
    if (!REALFSRefFromFolderItem(item, &ref, nullptr))
        return nullptr;
    return CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
}

// Its folder plus its name, for an item that may not exist yet. The name is
// decomposed (NFD) as the file system stores it. `tried` says whether the
// name was joined; a failed join is final.
CFURLRef urlOfNamedItem(HostObject item, bool& tried)
{
    tried = false;
    FSRef parentRef;
    HFSUniStr255 name{};
    if (!REALFSRefFromFolderItem(item, &parentRef, &name))
        return nullptr;
    CFURLRef parent = CFURLCreateFromFSRef(kCFAllocatorDefault, &parentRef);
    if (!parent)
        return nullptr;
    if (name.length == 0) {
        CFRelease(parent);
        return nullptr;
    }
    CFStringRef leaf = CFStringCreateWithCharacters(kCFAllocatorDefault, name.unicode, name.length);
    if (!leaf) {
        CFRelease(parent);
        return nullptr;
    }
    if (CFMutableStringRef decomposed = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, leaf)) {
        CFStringNormalize(decomposed, kCFStringNormalizationFormD);
        CFRelease(leaf);
        leaf = decomposed;
    }
    tried = true;
    CFURLRef url = CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, parent, leaf, false);
    CFRelease(parent);
    CFRelease(leaf);
    return url;
}

// The old File Manager way, for hosts that only have FSSpecs.
CFURLRef urlOfSpec(HostObject item)
{
    FSSpec location;
    FSRef ref;
    if (!REALFSSpecFromFolderItem(&location, item) || FSpMakeFSRef(&location, &ref) != noErr)
        return nullptr;
    return CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
}

}

extern "C" CFURLRef FolderItemToURL(HostObject item)
{
    if (!item)
        return nullptr;
    if (CFURLRef url = urlOfExistingItem(item))
        return url;
    bool joined = false;
    CFURLRef url = urlOfNamedItem(item, joined);
    if (joined)
        return url;
    return urlOfSpec(item);
}

namespace {

// A path as UTF-8 in a buffer of six bytes per UTF-16 unit, or null.
char* CopyUTF8(CFStringRef text)
{
    CFIndex const units = CFStringGetLength(text);
    // A UTF-16 unit never needs more than 3 UTF-8 bytes; 6 leaves ample room
    // for the NUL.
    if (units <= 0)
        return nullptr;
    CFIndex const size = 6 * units;
    char* buffer = static_cast<char*>(std::calloc(static_cast<size_t>(size), 1));
    if (buffer && !CFStringGetCString(text, buffer, size, kCFStringEncodingUTF8)) {
        std::free(buffer);
        buffer = nullptr;
    }
    return buffer;
}

bool Names(char const* path)
{
    struct stat st;
    return ::lstat(path, &st) == 0;
}

bool FolderOf(char const* path)
{
    std::string folder(path);
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return false;
    folder.resize(slash == 0 ? 1 : slash);
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Paths come out decomposed, as the archive library's other platform stores
// names. A Linux file system keeps names byte for byte, though: where the
// decomposed path names nothing but the path as the item holds it does (or
// its folder exists only in that form), that form is the one that works.
char* PreferExisting(char* decomposed, CFStringRef asHeld)
{
    if (!decomposed || Names(decomposed))
        return decomposed;
    char* held = CopyUTF8(asHeld);
    if (held && std::strcmp(held, decomposed) != 0 &&
        (Names(held) || (!FolderOf(decomposed) && FolderOf(held)))) {
        std::free(decomposed);
        return held;
    }
    std::free(held);
    return decomposed;
}

}

extern "C" char* FolderItemToPath(HostObject item)
{
    CFURLRef url = FolderItemToURL(item);
    if (!url)
        return nullptr;
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    if (!path) {
        CFRelease(url);
        return nullptr;
    }
    CFStringRef text = nullptr;
    if (CFMutableStringRef decomposed = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, path)) {
        CFStringNormalize(decomposed, kCFStringNormalizationFormD);
        text = decomposed;
    } else {
        text = static_cast<CFStringRef>(CFRetain(path));
    }

    char* buffer = PreferExisting(CopyUTF8(text), path);
    CFRelease(text);
    CFRelease(path);
    CFRelease(url);
    return buffer;
}
