#pragma once

// The framework's string: a counted HostString (the layout plug-ins read),
// wrapped for C++ use. A nil string reads as the empty text everywhere.

#include "PluginInterface.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

// A new HostString holding a copy of the bytes, with one reference; without
// bytes, its text is left for the caller to fill in.
HostString* NewHostString(void const* bytes, int32_t length, uint32_t encoding);
// Sets the length of a string whose storage holds at least that many bytes.
void SetHostStringLength(HostString* s, int32_t length) noexcept;
void RetainHostString(HostString* s) noexcept;
void ReleaseHostString(HostString* s) noexcept;

class String {
public:
    String() noexcept = default;
    String(char const* utf8) : String(std::string_view(utf8)) {}
    String(std::string_view utf8, uint32_t encoding = kEncodingUTF8);
    String(std::string const& utf8) : String(std::string_view(utf8)) {}
    String(String const& o) noexcept : s_(o.s_) { RetainHostString(s_); }
    String(String&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    ~String() { ReleaseHostString(s_); }
    String& operator=(String o) noexcept { std::swap(s_, o.s_); return *this; }

    // Takes over a reference the caller owns (a plug-in result).
    static String Adopt(HostString* s) noexcept { String r; r.s_ = s; return r; }
    // Takes a reference of its own.
    static String Borrow(HostString* s) noexcept { RetainHostString(s); return Adopt(s); }

    HostString* get() const noexcept { return s_; }
    HostString* leak() noexcept { HostString* s = s_; s_ = nullptr; return s; }

    bool isNil() const noexcept { return s_ == nullptr; }
    bool empty() const noexcept { return length() == 0; }
    int32_t length() const noexcept { return s_ ? s_->length : 0; }
    uint32_t encoding() const noexcept { return s_ ? s_->encoding : kEncodingUTF8; }
    char const* data() const noexcept { return s_ ? s_->buffer + 1 : ""; }
    std::string_view view() const noexcept { return {data(), static_cast<size_t>(length())}; }
    std::string str() const { return std::string(view()); }
    char const* c_str() const noexcept { return data(); }

    friend bool operator==(String const& a, String const& b) noexcept { return a.view() == b.view(); }
    friend String operator+(String const& a, String const& b);

private:
    HostString* s_ = nullptr;
};

}
