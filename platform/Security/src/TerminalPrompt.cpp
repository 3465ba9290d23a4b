#include "TerminalPrompt.h"

#include "Printable.h"
#include "UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace security {
namespace {

// Longer answers are not "yes"; we still read up to the newline so the rest
// is not left for the next question.
constexpr size_t kMaxAnswer = 64;

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool isYes(std::string_view answer) {
    std::string lower;
    for (char c : answer) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower == "yes" || lower == "y";
}

// Reads up to the newline or end of input. Returns false when the line was
// too long to be an answer.
bool readLine(int fd, std::string& line, bool& sawNewline) {
    bool fits = true;
    sawNewline = false;
    for (;;) {
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fits;
        if (c == '\n') {
            sawNewline = true;
            return fits;
        }
        if (line.size() < kMaxAnswer)
            line += c;
        else
            fits = false;
    }
}

// Whether another process group holds the terminal in the foreground. A
// hung-up terminal has none, and that is not this case.
bool inBackground(int tty) {
    pid_t foreground = ::tcgetpgrp(tty);
    return foreground > 0 && foreground != ::getpgrp();
}

// While asking, SIGTTIN and SIGTTOU are blocked for this thread: a process
// moved to the background then gets EIO from the terminal instead of being
// stopped. Blocked, the terminal does not raise them at all, so nothing is
// left pending; the dispositions stay the caller's.
class JobControlHeld {
public:
    JobControlHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGTTIN);
        sigaddset(&held, SIGTTOU);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~JobControlHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    JobControlHeld(const JobControlHeld&) = delete;
    JobControlHeld& operator=(const JobControlHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace

Answer askOnTerminal(std::string_view right) {
    // One question at a time, or two threads' prompts and answers interleave.
    static std::mutex asking;
    std::lock_guard<std::mutex> lock(asking);

    base::UniqueFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (tty.get() < 0) return Answer::NoTerminal;
    // A launcher in a background job would be stopped by reading the
    // terminal; the user at it is answering another program.
    if (inBackground(tty.get())) return Answer::NoTerminal;
    JobControlHeld held;

    // Keys typed before the question was shown must not answer it.
    ::tcflush(tty.get(), TCIFLUSH);
    if (!writeAll(tty.get(), "Allow \"" + printable(right) + "\"? [yes/no] ")) return Answer::Refused;

    std::string line;
    bool sawNewline = false;
    bool fits = readLine(tty.get(), line, sawNewline);
    if (!sawNewline) {
        if (inBackground(tty.get())) return Answer::NoTerminal;
        // End of input leaves the cursor after the question; end the line for
        // the user. A half-typed answer cut off by a hang-up grants nothing.
        writeAll(tty.get(), "\n");
        return Answer::Refused;
    }
    return fits && isYes(trimmed(line)) ? Answer::Granted : Answer::Refused;
}

}  // namespace security
