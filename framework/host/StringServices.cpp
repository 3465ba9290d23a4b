// The host services for strings and string arrays.

#include "HostServices.h"

#include "String.h"
#include "StringArray.h"
#include "TextConversion.h"

#include <optional>
#include <string>

namespace fw {

namespace {

// Strings the host builds for plug-ins are marked UTF-8 until the plug-in
// says otherwise.
HostString* realBuildString(void const* bytes, int32_t length)
{
    // A negative length, or no bytes for a positive length, gives null; no bytes with length 0
    // builds an empty string.
    if (length < 0 || (!bytes && length > 0))
        return nullptr;
    return Guarded<HostString*>(nullptr, [&] { return NewHostString(bytes, length, kEncodingUTF8); });
}

void realSetStringEncoding(HostString* s, uint32_t encoding)
{
    // Only records the encoding and leaves the bytes as they are, so it must describe what they
    // already hold.
    if (s)
        s->encoding = encoding;
}

void realUnlockString(HostString* s) { ReleaseHostString(s); }

// Only conversions to UTF-8 are served.
HostString* realConvertString(HostString* s, uint32_t target)
{
    // Null for a null string, any target but UTF-8, a negative length, or a positive length
    // without a buffer.
    if (!s || target != kEncodingUTF8 || s->length < 0 || (!s->buffer && s->length > 0))
        return nullptr;
    return Guarded<HostString*>(nullptr, [&]() -> HostString* {
        std::string_view const bytes(s->buffer ? s->buffer + 1 : "", static_cast<size_t>(s->length));
        std::optional<std::string> text;
        // UTF-8, ASCII and plain bytes are copied unchanged, and UTF-16 and UTF-32 are converted;
        // a failed conversion or any other encoding leaves text empty, which gives null below.
        switch (s->encoding) {
        case kEncodingUTF8:
        case kEncodingASCII:
        case kEncodingBytes:
            text = std::string(bytes);
            break;
        case kEncodingUTF16:
            text = Utf16ToUtf8(bytes);
            break;
        case kEncodingUTF32:
            text = Utf32ToUtf8(bytes);
            break;
        default:
            break;
        }
        if (!text)
            return nullptr;
        return NewHostString(text->data(), static_cast<int32_t>(text->size()), kEncodingUTF8);
    });
}

// --- string arrays

int32_t runtimeUBound(HostObject o)
{
    // -1 for an object that is not a StringArray.
    auto* array = dynamic_cast<StringArray*>(AsObject(o));
    return array ? array->UBound() : -1;
}

HostString* runtimeDirectReadStringArray(HostObject o, int32_t index)
{
    auto* array = dynamic_cast<StringArray*>(AsObject(o));
    return array ? array->At(index).leak() : nullptr;
}

}

std::span<HostService const> StringServices()
{
    // Static, so the returned span stays valid after the call; each entry pairs the name a plug-in
    // asks for with the function that serves it.
    static HostService const services[] = {
        {"REALBuildString", ServiceAddress(realBuildString)},
        {"REALSetStringEncoding", ServiceAddress(realSetStringEncoding)},
        {"REALConvertString", ServiceAddress(realConvertString)},
        {"REALUnlockString", ServiceAddress(realUnlockString)},
        {"RuntimeUBound", ServiceAddress(runtimeUBound)},
        {"RuntimeDirectReadStringArray", ServiceAddress(runtimeDirectReadStringArray)},
    };
    return services;
}

}
