#pragma once

// A launcher whose standard error is a terminal of the test's own: a
// pseudo-terminal of a given size, made the controlling terminal of the
// launcher's session, as a terminal emulator does. Resizing it sends the
// launcher SIGWINCH. What the launcher draws is read from the other end.

#include "Harness.h"

#include <chrono>
#include <functional>

namespace e2e {

class LauncherOnTerminal {
public:
    // `columns` 0: a terminal that cannot tell its width.
    LauncherOnTerminal(Variant v, Home const& home, std::map<std::string, std::string> extraEnv,
                       unsigned short columns);
    ~LauncherOnTerminal();
    LauncherOnTerminal(LauncherOnTerminal const&) = delete;

    // Reads what the launcher writes until `done` holds for all of it, at
    // most `limit`; whether it did.
    bool readUntil(std::function<bool(std::string const&)> const& done, std::chrono::milliseconds limit);
    // Everything written to the terminal so far.
    std::string const& shown() const { return shown_; }
    void resize(unsigned short columns);
    // Closes the window as its close box does (SIGUSR1) and waits for the
    // end, reading on; the exit status, or -1 when it did not end by itself.
    int close(int limitSeconds = 10);

private:
    void drain(int timeoutMs);

    int master_ = -1;
    int pid_ = -1;
    std::string shown_;
};

}
