/*
 * Allocates, counts and joins the HostString records behind String. Each buffer holds a length
 * byte, the text and a NUL, and a record lives until its reference count falls to zero.
 */
#include "String.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace fw {

HostString* NewHostString(void const* bytes, int32_t length, uint32_t encoding)
{
    if (length < 0)
        length = 0;
    // Length byte, the text, and a NUL so the text can be handed on as a C string.
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 2));
    if (!buffer)
        throw std::bad_alloc();
    // The lead byte caps at 255: a 300-byte text stores 255 here, while the length word keeps 300.
    buffer[0] = static_cast<char>(length >= 255 ? 255 : length);
    if (length && bytes)
        std::memcpy(buffer + 1, bytes, static_cast<size_t>(length));
    buffer[length + 1] = 0;
    return new HostString{1, buffer, 0, length, encoding, 0};
}

void SetHostStringLength(HostString* s, int32_t length) noexcept
{
    s->length = length;
    s->buffer[0] = static_cast<char>(length >= 255 ? 255 : length);
    // The buffer must hold length plus two bytes, as NewHostString allocates.
    s->buffer[length + 1] = 0;
}

void RetainHostString(HostString* s) noexcept
{
    if (s)
        ++s->refCount;
}

void ReleaseHostString(HostString* s) noexcept
{
    if (s && --s->refCount == 0) {
        std::free(s->buffer);
        delete s;
    }
}

String::String(std::string_view utf8, uint32_t encoding)
    : s_(utf8.empty() ? nullptr : NewHostString(utf8.data(), static_cast<int32_t>(utf8.size()), encoding))
{
}

String operator+(String const& a, String const& b)
{
    // An empty operand returns the other one sharing its record, so no copy is made. A joined
    // result takes a's encoding.
    if (b.empty())
        return a;
    if (a.empty())
        return b;
    std::string joined;
    joined.reserve(a.view().size() + b.view().size());
    joined.append(a.view()).append(b.view());
    return String(std::string_view(joined), a.encoding());
}

}
