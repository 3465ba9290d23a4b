/* Immutable and mutable strings, held as UTF-16 code units. */
#ifndef TARNHOLT_CF_STRING_H
#define TARNHOLT_CF_STRING_H

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

typedef UInt32 CFStringEncoding;
enum {
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingUTF16LE = 0x14000100
};

typedef CFIndex CFStringNormalizationForm;
enum {
    kCFStringNormalizationFormD = 0,
    kCFStringNormalizationFormKD = 1,
    kCFStringNormalizationFormC = 2,
    kCFStringNormalizationFormKC = 3
};

/* Any UTF-16 units are accepted, unpaired surrogates included. NULL when
   chars is NULL with a non-zero count, or numChars is negative. */
CF_EXPORT CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar *chars,
                                                   CFIndex numChars);

/* UTF-8 or ASCII, NUL-terminated. NULL for malformed input or another
   encoding. */
CF_EXPORT CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char *cStr,
                                                CFStringEncoding encoding);

/* UTF-8, ASCII or UTF-16LE. With isExternalRepresentation a leading byte
   order mark is dropped. */
CF_EXPORT CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8 *bytes,
                                              CFIndex numBytes, CFStringEncoding encoding,
                                              Boolean isExternalRepresentation);

/* maxLength is taken as a hint: text is never cut to fit it. */
CF_EXPORT CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength,
                                                       CFStringRef theString);

/* Unpaired surrogates are left where they are; the text around them is
   normalized. Does nothing to an immutable string. */
CF_EXPORT void CFStringNormalize(CFMutableStringRef theString,
                                 CFStringNormalizationForm theForm);

/* Length in UTF-16 units. */
CF_EXPORT CFIndex CFStringGetLength(CFStringRef theString);

/* False, with an empty string in buffer when there is room for one, if the
   text plus its NUL does not fit or cannot be encoded (unpaired surrogates,
   non-ASCII text as ASCII, a NUL character that would cut the text short). */
CF_EXPORT Boolean CFStringGetCString(CFStringRef theString, char *buffer, CFIndex bufferSize,
                                     CFStringEncoding encoding);

/* Copies the units of range; a range outside the string copies nothing. */
CF_EXPORT void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar *buffer);

/* The string's own units, valid until the string changes or is freed. */
CF_EXPORT const UniChar *CFStringGetCharactersPtr(CFStringRef theString);

CF_EXTERN_C_END

#endif
