#pragma once

// A property or event argument value, as the framework passes them around.

#include "Object.h"
#include "String.h"

#include <cstdint>
#include <variant>

namespace fw {

struct Color {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(Color const&) const = default;
};

using Value = std::variant<std::monostate, int32_t, double, bool, String, Color, Ref<Object>>;

}
