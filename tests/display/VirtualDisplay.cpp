/*
 * Runs a private Xvfb server for one test, with an Xlib connection for looking at its windows and
 * acting on them. The constructor starts the server, retrying if needed, and connects. Window
 * queries go through connection_, while input, properties and screenshots go through command-line
 * tools run with DISPLAY set to name(). startWindowManager optionally adds openbox, and
 * askWindowManager and waitForManagedWindow only make sense after it. The destructor stops
 * openbox, then the connection, then the server.
 */
#include "VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace display {

namespace {

// Returns an empty string when the window has no name or has gone, so such a window never matches
// a non-empty title.
std::string windowTitle(Display* d, Window w)
{
    char* name = nullptr;
    if (!XFetchName(d, w, &name) || !name)
        return {};
    std::string title(name);
    XFree(name);
    return title;
}

// The hexadecimal id form that xprop -id and import -window accept.
std::string hex(unsigned long window)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", window);
    return buf;
}

}

fs::path OutputFolder()
{
    // Creates the folder on every call; this does nothing when it already exists.
    fs::path out(TARNHOLT_DISPLAY_OUTPUT);
    fs::create_directories(out);
    return out;
}

namespace {

// Starts Xvfb; returns its display number, or -1.
int startXvfb(int& pid)
{
    // The pipe's write end becomes the child's fd 3, and -displayfd 3 makes Xvfb report its
    // display number there.
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid = fork();
    if (pid == 0) {
        // A test process that is killed or aborts takes its server with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(fds[1], 3);
        if (fds[0] != 3)
            close(fds[0]);
        // The server's own output goes to /dev/null, so it does not mix with the test's output.
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // -noreset keeps the server alive when its last client disconnects; -nolisten tcp leaves
        // only local connections. The 1024x768 screen is the one the tests' centring checks
        // assume.
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        // If exec fails, the child exits, the pipe closes unwritten, and the parent gives up.
        _exit(127);
    }
    // With the parent's write end closed, read returns 0 once Xvfb exits without writing.
    close(fds[1]);
    // Xvfb writes the number it took once it listens.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Reads until a full line arrives, polling in 200 ms steps, for at most 20 s.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (poll(&p, 1, 200) > 0) {
            char buf[16];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, size_t(n));
        }
    }
    close(fds[0]);
    // No line: kill and reap the child, and set pid to -1 so the destructor skips it.
    if (number.find('\n') == std::string::npos) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return -1;
    }
    // std::stoi reads the leading digits, so "7\n" gives 7.
    return std::stoi(number);
}

}

// Up to five attempts while number_ is below zero. After a failure it waits 100 ms, then 150 ms
// longer after each later one: 100, 250, 400 and so on.
VirtualDisplay::VirtualDisplay()
{
    // Servers started at the same moment may reach for the same free number;
    // the one that loses tries again.
    for (int attempt = 0; attempt < 5 && number_ < 0; ++attempt) {
        number_ = startXvfb(pid_);
        if (number_ < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + 150 * attempt));
    }
    if (number_ < 0)
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    // A window that goes while we look at it (a box answered, a launcher
    // ended) is no failure of the test process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    connection_ = XOpenDisplay(name().c_str());
    if (!connection_)
        throw std::runtime_error("cannot connect to Xvfb on " + name());
}

// The window manager is a client of the server, so it goes first; the server goes last.
VirtualDisplay::~VirtualDisplay()
{
    if (windowManagerPid_ > 0) {
        kill(windowManagerPid_, SIGTERM);
        waitpid(windowManagerPid_, nullptr, 0);
    }
    if (connection_)
        XCloseDisplay(connection_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// XSync first, so requests sent earlier, such as a closeBox, are handled before the tree is read.
// Only direct children of the root that are viewable are listed.
std::vector<unsigned long> VirtualDisplay::mappedWindows() const
{
    std::vector<unsigned long> result;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XSync(connection_, False);
    if (!XQueryTree(connection_, DefaultRootWindow(connection_), &root, &parent, &children, &count))
        return result;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(connection_, children[i], &a) && a.map_state == IsViewable)
            result.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return result;
}

std::vector<unsigned long> VirtualDisplay::windows(std::string const& title) const
{
    std::vector<unsigned long> result;
    for (unsigned long w : mappedWindows())
        if (windowTitle(connection_, w) == title)
            result.push_back(w);
    return result;
}

// Polls every 50 ms and returns the first window whose title matches exactly.
std::optional<unsigned long> VirtualDisplay::waitForWindow(std::string const& title, int limitSeconds) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto found = windows(title); !found.empty())
            return found.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// XGetWindowAttributes gives a position relative to the parent, so the origin is translated into
// root coordinates instead.
Box VirtualDisplay::geometry(unsigned long window) const
{
    XWindowAttributes a;
    XGetWindowAttributes(connection_, window, &a);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(connection_, window, DefaultRootWindow(connection_), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

// Sends the WM_DELETE_WINDOW protocol message straight to the window, as a window manager does for
// its close box, so no manager is needed.
void VirtualDisplay::closeBox(unsigned long window) const
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(connection_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(connection_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(connection_, window, False, NoEventMask, &e);
    XSync(connection_, False);
}

namespace {

// A 32-bit list property of a window (atoms, windows).
std::vector<unsigned long> ListProperty(Display* d, Window w, char const* name, Atom type)
{
    std::vector<unsigned long> values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        auto const* items = reinterpret_cast<unsigned long const*>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

}

// Throws if the fork fails, if openbox exits, or if after 20 s the root still has no
// _NET_SUPPORTING_WM_CHECK window.
void VirtualDisplay::startWindowManager()
{
    std::string const display = name();
    windowManagerPid_ = fork();
    if (windowManagerPid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("DISPLAY", display.c_str(), 1);
        // execlp searches PATH, unlike the fixed path used for Xvfb.
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (windowManagerPid_ < 0)
        throw std::runtime_error("cannot start openbox");
    // It names its check window on the root once it manages the screen.
    for (auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         ListProperty(connection_, DefaultRootWindow(connection_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();) {
        if (std::chrono::steady_clock::now() > deadline || waitpid(windowManagerPid_, nullptr, WNOHANG) != 0)
            throw std::runtime_error("openbox did not start (is the openbox package installed?)");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Uses _NET_CLIENT_LIST, which names the client windows rather than the frames a manager puts
// around them, and accepts only windows that are viewable.
std::optional<unsigned long> VirtualDisplay::waitForManagedWindow(std::string const& title, int limitSeconds) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        XSync(connection_, False);
        for (unsigned long w : ListProperty(connection_, DefaultRootWindow(connection_), "_NET_CLIENT_LIST", XA_WINDOW))
            if (windowTitle(connection_, w) == title && viewable(w))
                return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// Sent to the root with the substructure masks so the manager receives it. data.l[3] = 2 marks the
// request as coming from a pager, and an unknown action throws before anything is sent.
void VirtualDisplay::askWindowManager(unsigned long window, std::string const& action) const
{
    // The messages of the window manager specifications, sent to the root.
    auto atom = [this](char const* n) { return long(XInternAtom(connection_, n, False)); };
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.format = 32;
    if (action == "close") {
        e.xclient.message_type = Atom(atom("_NET_CLOSE_WINDOW"));
        e.xclient.data.l[1] = 2; // from a pager
    } else if (action == "minimize") {
        e.xclient.message_type = Atom(atom("WM_CHANGE_STATE"));
        e.xclient.data.l[0] = IconicState;
    } else {
        e.xclient.message_type = Atom(atom("_NET_WM_STATE"));
        e.xclient.data.l[0] = 1; // add
        if (action == "maximize") {
            e.xclient.data.l[1] = atom("_NET_WM_STATE_MAXIMIZED_VERT");
            e.xclient.data.l[2] = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        } else if (action == "above") {
            e.xclient.data.l[1] = atom("_NET_WM_STATE_ABOVE");
        } else {
            throw std::runtime_error("no such window manager action: " + action);
        }
        e.xclient.data.l[3] = 2;
    }
    XSendEvent(connection_, DefaultRootWindow(connection_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(connection_, False);
}

// Also false when the window has already gone, because the attributes call then fails.
bool VirtualDisplay::viewable(unsigned long window) const
{
    XWindowAttributes a;
    return XGetWindowAttributes(connection_, window, &a) && a.map_state == IsViewable;
}

// The command runs through the shell, so its arguments must be shell-safe; capture quotes its
// paths with single quotes. Any non-zero status throws.
void VirtualDisplay::run(std::string const& command) const
{
    std::string const line = "DISPLAY=" + name() + " " + command;
    if (std::system(line.c_str()) != 0)
        throw std::runtime_error("failed: " + line);
}

// Returns all of xprop's output with trailing newlines stripped. pclose's status is not checked.
std::string VirtualDisplay::xprop(unsigned long window, std::string const& property) const
{
    std::string const line = "DISPLAY=" + name() + " xprop -id " + hex(window) + " " + property;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("failed: " + line);
    std::string out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    pclose(pipe);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

void VirtualDisplay::click(int x, int y) const
{
    // --sync waits until the pointer has arrived before clicking.
    run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void VirtualDisplay::movePointer(int x, int y) const
{
    run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
}

void VirtualDisplay::key(std::string const& keys) const { run("xdotool key " + keys); }

// Captures the window as a PNG, converts it to a raw 8-bit RGB file beside it, reads that file and
// deletes it. The byte count must equal w × h × 3 from the geometry taken after the shot: a 492 by
// 131 window gives 193,356 bytes. Otherwise it throws, for example when the window changed size in
// between.
Image VirtualDisplay::capture(unsigned long window, fs::path const& png) const
{
    fs::create_directories(png.parent_path());
    // import can wait for ever on a window that goes while it reads it.
    run("timeout 10 import -window " + hex(window) + " '" + png.string() + "'");
    fs::path raw = png;
    raw += ".rgb";
    run("convert '" + png.string() + "' -depth 8 'rgb:" + raw.string() + "'");
    Box const box = geometry(window);
    Image image;
    image.w = box.w;
    image.h = box.h;
    std::ifstream in(raw, std::ios::binary);
    image.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(raw);
    if (image.rgb.size() != size_t(image.w) * size_t(image.h) * 3)
        throw std::runtime_error("screenshot of unexpected size: " + png.string());
    return image;
}

}
