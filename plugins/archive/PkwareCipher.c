/* C, not C++: crypt.h is written for a C compiler. */
#include "PkwareCipher.h"

#include <zlib.h>

#include <minizip/crypt.h>

_Static_assert(sizeof(z_crc_t) == sizeof(unsigned long), "crypt.h reads zlib's CRC table as unsigned long");

void PkwareCipherInit(PkwareCipher* cipher, const char* password)
{
    cipher->crcTable = get_crc_table();
    /* Seeds the three keys from the password's bytes up to its NUL. */
    init_keys(password, cipher->keys, (const unsigned long*)cipher->crcTable);
}

void PkwareCipherDecrypt(PkwareCipher* cipher, unsigned char* bytes, size_t count)
{
    const unsigned long* table = (const unsigned long*)cipher->crcTable;
    for (size_t i = 0; i < count; ++i) {
        /* zdecode decrypts c in place and updates the keys from the plain byte, so the keys carry
           across calls: each byte of an entry goes through once, in order, header first. */
        int c = bytes[i];
        zdecode(cipher->keys, table, c);
        bytes[i] = (unsigned char)c;
    }
}
