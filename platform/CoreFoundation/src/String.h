// The object behind CFStringRef, shared with the URL and file code that
// turn strings into paths.
#pragma once

#include "Object.h"
#include "Unicode.h"

#include <CoreFoundation/CFString.h>

struct CFStringObject : tcf::Object {
    static constexpr tcf::TypeTag kTag = tcf::TypeTag::String;
    CFStringObject(tcf::Units u, bool isMutable)
        : Object(kTag), units(std::move(u)), mutableString(isMutable) {}

    tcf::Units units;
    bool mutableString;
};

namespace tcf {

// A new string with a count of 1.
CFStringRef makeString(Units units);

} // namespace tcf
