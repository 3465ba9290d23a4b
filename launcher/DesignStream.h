/*
 * DesignStream appends one named entry per call to a growing byte string and returns itself, so a
 * whole design is one chain of calls ending in str(). Entries come out in call order with no type
 * tag, count or terminator between them, so an entry's length follows only from the kind of value
 * its call wrote. WindowDesignStream is such a chain: it holds the launcher's fixed window values
 * and takes the few that vary from a WindowLook.
 */
#pragma once

// Builds a window or control design as a property stream: each entry is the
// property name, a blank and the value (Integer: 4 bytes big-endian; Boolean:
// 1 byte; String: 4-byte big-endian length and the bytes; Color: 3 bytes).

#include "String.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnholt {

class DesignStream {
public:
    DesignStream& integer(std::string_view name, int32_t value)
    {
        entry(name);
        // The cast keeps the bit pattern, so a negative value goes out in two's complement: -1 is
        // written as FF FF FF FF.
        word(static_cast<uint32_t>(value));
        return *this;
    }
    DesignStream& boolean(std::string_view name, bool value)
    {
        entry(name);
        bytes_.push_back(value ? '\x01' : '\x00');
        return *this;
    }
    DesignStream& string(std::string_view name, std::string_view value)
    {
        entry(name);
        // The length comes first and counts bytes, so an empty title is four zero bytes with
        // nothing after them.
        word(static_cast<uint32_t>(value.size()));
        bytes_.append(value);
        return *this;
    }
    DesignStream& color(std::string_view name, uint8_t red, uint8_t green, uint8_t blue)
    {
        entry(name);
        bytes_.push_back(static_cast<char>(red));
        bytes_.push_back(static_cast<char>(green));
        bytes_.push_back(static_cast<char>(blue));
        return *this;
    }

    std::string const& bytes() const { return bytes_; }
    // The view carries the full length of bytes_, so the zero bytes that integers and booleans
    // write do not cut the stream short at this step.
    fw::String str() const { return fw::String(std::string_view(bytes_)); }

private:
    // The name is written raw with no length, so a name holding a blank would make it unclear
    // where its entry's value begins.
    void entry(std::string_view name)
    {
        bytes_.append(name);
        bytes_.push_back(' ');
    }
    void word(uint32_t v)
    {
        // Shifts of 24, 16, 8 and 0 put the most significant byte first: 372 (0x174) becomes 00 00
        // 01 74.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes_.push_back(static_cast<char>((v >> shift) & 0xFF));
    }

    std::string bytes_;
};

// The launcher's windows share one design but for these values.
struct WindowLook {
    int32_t placement;
    int32_t width;
    int32_t height;
    std::string_view title;
    bool visible;
    bool resizeable; // and live resize
};

// The size limits (64 to 32000 each way) and the buttons are the same for every window. The one
// resizeable flag sets both Resizeable and LiveResize, so no window gets one without the other.
inline fw::String WindowDesignStream(WindowLook const& look)
{
    return DesignStream()
        .integer("Placement", look.placement)
        .integer("Width", look.width)
        .integer("Height", look.height)
        .integer("MinWidth", 64)
        .integer("MinHeight", 64)
        .integer("MaxWidth", 32000)
        .integer("MaxHeight", 32000)
        .integer("Frame", 0)
        .boolean("Composite", false)
        .boolean("HasBackColor", false)
        .color("BackColor", 0xFF, 0xFF, 0xFF)
        .string("Title", look.title)
        .boolean("Visible", look.visible)
        .boolean("FullScreen", false)
        .boolean("MenuBarVisible", true)
        .boolean("CloseButton", true)
        .boolean("Resizeable", look.resizeable)
        .boolean("LiveResize", look.resizeable)
        .boolean("MaximizeButton", false)
        .boolean("MinimizeButton", true)
        .boolean("FullScreenButton", false)
        .integer("MacProcID", 0)
        .str();
}

}
