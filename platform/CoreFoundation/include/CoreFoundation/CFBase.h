/* Basic types, reference counting and the export macro shared by every
   header of this library. Plain C so that C and C++ callers can use it. */
#ifndef TARNHOLT_CF_BASE_H
#define TARNHOLT_CF_BASE_H

#include <stddef.h>
#include <stdint.h>

#include <MacTypes.h>

#ifdef __cplusplus
#define CF_EXTERN_C_BEGIN extern "C" {
#define CF_EXTERN_C_END }
#else
#define CF_EXTERN_C_BEGIN
#define CF_EXTERN_C_END
#endif

/* The library is built with hidden visibility; only calls marked here are
   exported. */
#define CF_EXPORT extern __attribute__((visibility("default")))

CF_EXTERN_C_BEGIN

typedef signed long CFIndex;
typedef unsigned long CFOptionFlags;

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;

static inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
    CFRange range;
    range.location = location;
    range.length = length;
    return range;
}

typedef const void *CFTypeRef;

/* Allocators are accepted for source compatibility and otherwise ignored. */
typedef const struct CFAllocatorObject *CFAllocatorRef;
#define kCFAllocatorDefault ((CFAllocatorRef)NULL)

typedef const struct CFStringObject *CFStringRef;
typedef struct CFStringObject *CFMutableStringRef;

/* Every object starts with a count of 1 and is freed when it drops to 0.
   CFRetain(NULL) returns NULL and CFRelease(NULL) does nothing. */
CF_EXPORT CFTypeRef CFRetain(CFTypeRef cf);
CF_EXPORT void CFRelease(CFTypeRef cf);
CF_EXPORT CFIndex CFGetRetainCount(CFTypeRef cf);

CF_EXTERN_C_END

#endif
