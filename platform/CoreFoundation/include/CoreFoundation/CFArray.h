/* Ordered arrays of pointer-sized values. */
#ifndef TARNHOLT_CF_ARRAY_H
#define TARNHOLT_CF_ARRAY_H

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

typedef const struct CFArrayObject *CFArrayRef;
typedef struct CFArrayObject *CFMutableArrayRef;

typedef const void *(*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void *value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void *value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void *value);
typedef Boolean (*CFArrayEqualCallBack)(const void *value1, const void *value2);

/* Only retain and release are used here. */
typedef struct {
    CFIndex version;
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    CFArrayCopyDescriptionCallBack copyDescription;
    CFArrayEqualCallBack equal;
} CFArrayCallBacks;

/* Retains values on the way in and releases them on the way out. */
CF_EXPORT const CFArrayCallBacks kCFTypeArrayCallBacks;

/* With NULL callBacks the values are plain pointers (NULL allowed) that the
   array neither retains nor releases. capacity is a hint: the array grows
   past it rather than drop values. NULL for a negative capacity. */
CF_EXPORT CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFArrayCallBacks *callBacks);

CF_EXPORT CFIndex CFArrayGetCount(CFArrayRef theArray);

/* NULL for an index outside 0..count-1. */
CF_EXPORT const void *CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);

CF_EXPORT void CFArrayAppendValue(CFMutableArrayRef theArray, const void *value);

/* idx may be 0..count; outside that nothing happens. */
CF_EXPORT void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx,
                                         const void *value);

/* idx may be 0..count; at count the value is appended. Outside that nothing
   happens. */
CF_EXPORT void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void *value);

/* idx may be 0..count-1; outside that nothing happens. */
CF_EXPORT void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx);

CF_EXTERN_C_END

#endif
