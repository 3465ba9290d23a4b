// Child processes for the cases that involve a terminal. The child runs a
// body and sends back the string it returns; every wait has a time limit so
// a child stuck on a question fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

using ChildBody = std::function<std::string()>;

constexpr std::chrono::milliseconds kChildTimeout{10000};

// Runs the body in a new session with no controlling terminal, so nothing can
// reach the terminal the tests run in. nullopt if the child died or timed out.
std::optional<std::string> runWithoutTerminal(const ChildBody& body);

// A child whose controlling terminal is a pty that the test plays the user on.
class PtyChild {
public:
    explicit PtyChild(const ChildBody& body);
    ~PtyChild();
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    bool started() const { return pid_ > 0; }
    // Reads what the child shows until `text` appears past what earlier
    // waits consumed; false on time-out or end of output.
    bool waitFor(std::string_view text);
    void type(std::string_view keys);
    // Closes the terminal, as when the user's window goes away.
    void hangUp();
    // The body's result once the child finishes; nullopt on time-out.
    std::optional<std::string> result();
    // Everything the child showed so far.
    const std::string& screen() const { return screen_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    int report_ = -1;
    std::string screen_;
    size_t consumed_ = 0;
};

// Waits for any child of this process to end and returns its exit code, or
// -1 on time-out or when it did not exit normally. On time-out every child is
// killed, so a stuck tool cannot outlive the test and hold its output open.
int waitForAnyChild(std::chrono::milliseconds timeout = kChildTimeout);

// Kills and reaps whatever children this process still has.
void killChildren();

// True when this process has no children left, ended or running.
bool noChildren();
