/* File URLs: an absolute POSIX path. */
#ifndef TARNHOLT_CF_URL_H
#define TARNHOLT_CF_URL_H

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

typedef const struct CFURLObject *CFURLRef;

typedef CFIndex CFURLPathStyle;
enum {
    kCFURLPOSIXPathStyle = 0
};

struct FSRef;

/* NULL unless ref names an item that still exists. */
CF_EXPORT CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const struct FSRef *ref);

/* The component may hold several '/'-separated parts; empty parts are
   dropped. NULL when nothing is left, or the component holds a NUL or text
   that is not valid Unicode. The item need not exist. */
CF_EXPORT CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef allocator, CFURLRef url,
                                                         CFStringRef pathComponent,
                                                         Boolean isDirectory);

/* The path with no trailing slash except for "/". NULL for any style other
   than kCFURLPOSIXPathStyle. */
CF_EXPORT CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);

/* The path as NUL-terminated UTF-8. False, with an empty string in buffer
   when there is room for one, if it does not fit. */
CF_EXPORT Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase,
                                                   UInt8 *buffer, CFIndex maxBufLen);

CF_EXTERN_C_END

#endif
