// SecurityAgent PROGRAM RIGHT: asks the user on the display whether PROGRAM
// may have RIGHT, and answers by its exit status (AgentExit.h). The
// authorization library starts it with standard input on a pipe whose other
// end it holds while it waits; the end of that pipe means the caller is gone.

#include "AgentExit.h"
#include "AuthorizationDialog.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <X11/Xlib.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace security::agent;

namespace {

void callerGone(FL_SOCKET fd, void*)
{
    char buffer[64];
    if (::read(fd, buffer, sizeof buffer) <= 0)
        ::_exit(kCancelled);
}

// Only a pipe says anything about the caller; a terminal or /dev/null on
// standard input (the agent run by hand) does not.
void watchCaller()
{
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISFIFO(info.st_mode))
        Fl::add_fd(STDIN_FILENO, FL_READ, callerGone);
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROGRAM RIGHT\n", argv[0]);
        return 64;
    }
    // Asked first by hand: the toolkit would end the process on a display
    // it cannot open, and this answer lets the caller ask on the terminal.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return kNoDisplay;
    fl_open_display(display);
    Fl::scheme("gtk+");
    watchCaller();

    bool const allowed = AskUser(argv[1], argv[2]);
    XSync(display, False);
    // The window goes with the process; the toolkit's caches need no
    // tearing down, and a leak checker would only report them.
    ::_exit(allowed ? kAllowed : kCancelled);
}
