#pragma once

// An X server of the test process's own (Xvfb, on a display number it picks
// free itself), with the eyes and hands of a user on it: windows found by
// title, their place and size, screenshots, the close box, clicks and keys.
// There is no window manager on it unless a test starts one (openbox), so
// the close box is what a window manager sends when its close box is
// clicked: WM_DELETE_WINDOW.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace display {

namespace fs = std::filesystem;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// A screenshot as 8-bit RGB.
struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    uint8_t const* at(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
};

class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(VirtualDisplay const&) = delete;
    VirtualDisplay& operator=(VirtualDisplay const&) = delete;

    std::string name() const { return ":" + std::to_string(number_); }
    // The environment a program needs to show its windows here.
    std::map<std::string, std::string> environment() const { return {{"DISPLAY", name()}}; }

    // Mapped top-level windows with this title, oldest first.
    std::vector<unsigned long> windows(std::string const& title) const;
    // The first such window, waiting for it at most `limitSeconds`.
    std::optional<unsigned long> waitForWindow(std::string const& title, int limitSeconds = 20) const;
    // Every mapped top-level window (menus included).
    std::vector<unsigned long> mappedWindows() const;
    Box geometry(unsigned long window) const;
    // What xprop says of a window's property, as "NAME(TYPE) = value";
    // "NAME:  not found." when the window has none.
    std::string xprop(unsigned long window, std::string const& property) const;

    // As a window manager's close box does.
    void closeBox(unsigned long window) const;

    // Starts openbox on the display and waits until it manages windows.
    void startWindowManager();
    // With a window manager: the windows it manages (their own, not its
    // frames) with this title, waiting for one at most `limitSeconds`.
    std::optional<unsigned long> waitForManagedWindow(std::string const& title, int limitSeconds = 20) const;
    // Asks the window manager, as a pager or a taskbar does, to act on a
    // window: "close", "minimize", "maximize", "above" (keep it above).
    void askWindowManager(unsigned long window, std::string const& action) const;
    // The window is mapped and shown.
    bool viewable(unsigned long window) const;
    void click(int x, int y) const;
    void movePointer(int x, int y) const;
    // Keys in xdotool's words ("ctrl+q", "Return").
    void key(std::string const& keys) const;
    // Writes a PNG to `png` and returns the pixels.
    Image capture(unsigned long window, fs::path const& png) const;

private:
    void run(std::string const& command) const;

    int pid_ = -1;
    int windowManagerPid_ = -1;
    int number_ = -1;
    Display* connection_ = nullptr;
};

// Where the tests leave their screenshots.
fs::path OutputFolder();

}
