/*
 * Builds host strings from bytes in a given encoding, and reads a string's text and length, taking
 * null or bufferless strings as "" and 0.
 */
#include "PluginFrame.h"

extern "C" {

HostString* BuildHostString(void const* bytes, int32_t length, uint32_t encoding)
{
    // Null bytes or a length of 0 give null, not an empty string.
    if (!bytes || length == 0)
        return nullptr;
    HostString* s = REALBuildString(bytes, length);
    if (!s)
        return nullptr;
    REALSetStringEncoding(s, encoding);
    // Plug-ins hand the host UTF-8: wide text is converted.
    if (encoding == kEncodingUTF16 || encoding == kEncodingUTF32) {
        HostString* converted = REALConvertString(s, kEncodingUTF8);
        // The wide original is unlocked and only the UTF-8 copy returned, which is null when the
        // conversion fails.
        REALUnlockString(s);
        return converted;
    }
    return s;
}

char const* HostStringText(HostString const* s)
{
    // The text starts one byte past the start of the buffer.
    return s && s->buffer ? s->buffer + 1 : "";
}

int32_t HostStringLength(HostString const* s)
{
    return s && s->buffer && s->length > 0 ? s->length : 0;
}

}
