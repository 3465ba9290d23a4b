/* The base Mac types that the CoreFoundation and Security headers both use,
   kept in one place as on the real system, so the two can be included
   together and cannot drift apart. Plain C. */
#ifndef TARNHOLT_MAC_TYPES_H
#define TARNHOLT_MAC_TYPES_H

#include <stdint.h>

typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
/* 32-bit callers historically used long for these; keep that so code written
   for the 32-bit Mac compiles unchanged. */
#if defined(__LP64__) && __LP64__
typedef unsigned int UInt32;
typedef signed int SInt32;
#else
typedef unsigned long UInt32;
typedef signed long SInt32;
#endif
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef UInt16 UniChar;
typedef SInt16 OSErr;
typedef SInt32 OSStatus;

#endif
