/*
 * Represents file URLs as a canonical absolute UTF-8 path. A URL comes either from an FSRef
 * resolved through itemForRef, or from appending a CFString's components to another URL. The path
 * leaves again as a POSIX-style CFString or as raw bytes.
 */
#include "FileRef.h"
#include "Object.h"
#include "String.h"

#include <CoreFoundation/CFURL.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

using tcf::as;

// Tagged Url, so as<CFURLObject> rejects strings and other objects.
struct CFURLObject : tcf::Object {
    static constexpr tcf::TypeTag kTag = tcf::TypeTag::Url;
    explicit CFURLObject(std::string p) : Object(kTag), path(std::move(p)) {}

    std::string path; // absolute UTF-8, no trailing slash except for "/"
};

extern "C" {

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const FSRef *ref) {
    tcf::Item item;
    if (tcf::itemForRef(ref, item) != noErr)
        return nullptr;
    return new (std::nothrow) CFURLObject(std::move(item.path));
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url,
                                               CFStringRef pathComponent, Boolean) {
    auto *base = as<CFURLObject>(url);
    auto *component = as<CFStringObject>(pathComponent);
    std::string text;
    if (!base || !component ||
        !tcf::encodeUtf8(component->units.data(), component->units.size(), text))
        return nullptr;
    // A NUL would end the path early once it reaches the file system.
    if (text.find('\0') != std::string::npos)
        return nullptr;
    // With base "/" the path starts empty, so appending "a" gives "/a" and not "//a".
    std::string path = base->path == "/" ? std::string() : base->path;
    bool appended = false;
    // Splits on '/' and drops empty pieces: base "/x" with "a//b/" gives "/x/a/b". The <= lets the
    // last piece, which ends at the end of text, be seen.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = std::min(text.find('/', start), text.size());
        if (end > start) {
            path += '/';
            path.append(text, start, end - start);
            appended = true;
        }
        start = end + 1;
    }
    // A component with no non-empty piece, such as "" or "///", makes no URL.
    if (!appended)
        return nullptr;
    return new (std::nothrow) CFURLObject(std::move(path));
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle) {
    auto *url = as<CFURLObject>(anURL);
    tcf::Units units;
    if (!url || pathStyle != kCFURLPOSIXPathStyle || !tcf::decodeUtf8(url->path, units))
        return nullptr;
    return tcf::makeString(std::move(units));
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8 *buffer, CFIndex maxBufLen) {
    if (!buffer || maxBufLen <= 0)
        return false;
    buffer[0] = '\0';
    auto *obj = as<CFURLObject>(url);
    if (!obj || obj->path.size() + 1 > static_cast<std::size_t>(maxBufLen))
        return false;
    std::memcpy(buffer, obj->path.c_str(), obj->path.size() + 1);
    return true;
}

} // extern "C"
