#pragma once

// The framework's array of strings, as plug-ins read it through the host
// (RuntimeUBound, RuntimeDirectReadStringArray).

#include "ClassInfo.h"
#include "Object.h"
#include "String.h"

#include <vector>

namespace fw {

class StringArray : public Object {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    void Append(String const& s) { items_.push_back(s); }
    // The last index; -1 when the array is empty.
    int32_t UBound() const { return static_cast<int32_t>(items_.size()) - 1; }
    // Nil outside 0..UBound, so a reader with a stale bound reads nothing
    // rather than past the end.
    String At(int32_t index) const;

private:
    std::vector<String> items_;
};

}
