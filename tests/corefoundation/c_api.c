/* Compiled as C: the headers must work for C callers, and the structures
   must have the same layout there as the library gives them. */
#include <CoreServices/CoreServices.h>

#include <stddef.h>
#include <string.h>

_Static_assert(offsetof(FSSpec, vRefNum) == 0, "vRefNum first");
_Static_assert(offsetof(FSSpec, parID) == 2, "FSSpec packed to 2 bytes");
_Static_assert(offsetof(FSSpec, name) == 6, "name after parID");
_Static_assert(sizeof(Boolean) == 1 && sizeof(UniChar) == 2, "basic sizes");
_Static_assert(sizeof(SInt32) == 4 && sizeof(UInt32) == 4, "32-bit integers");
_Static_assert(sizeof(CFIndex) == sizeof(long), "CFIndex is a long");

/* path -> FSRef -> URL -> POSIX path -> C string, as a C plug-in does it.
   Returns the first step that failed (1..4), or 0. */
int cftest_c_path_round_trip(const char *path, char *out, CFIndex outSize) {
    FSRef ref;
    CFURLRef url;
    CFStringRef posix;
    Boolean ok;
    if (FSPathMakeRef((const UInt8 *)path, &ref, NULL) != noErr)
        return 1;
    url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
    if (url == NULL)
        return 2;
    posix = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    CFRelease(url);
    if (posix == NULL)
        return 3;
    ok = CFStringGetCString(posix, out, outSize, kCFStringEncodingUTF8);
    CFRelease(posix);
    return ok ? 0 : 4;
}
