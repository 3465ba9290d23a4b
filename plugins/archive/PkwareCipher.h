/* Traditional PKWARE zip encryption, reading side: minizip's own key
 * schedule from <minizip/crypt.h>, which Debian's minizip compiles only for
 * writing. */
#ifndef ZARVEL_PKWARECIPHER_H
#define ZARVEL_PKWARECIPHER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The size of the encryption header in front of an entry's data. */
#define kPkwareHeaderSize 12

typedef struct PkwareCipher {
    unsigned long keys[3];
    const void* crcTable;
} PkwareCipher;

void PkwareCipherInit(PkwareCipher* cipher, const char* password);
void PkwareCipherDecrypt(PkwareCipher* cipher, unsigned char* bytes, size_t count);

#ifdef __cplusplus
}
#endif

#endif
