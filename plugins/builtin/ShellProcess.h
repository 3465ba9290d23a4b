#pragma once

// One command run through /bin/sh for the Shell class: its standard output
// and error collected together, its exit status kept.

#include "UniqueFd.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

class ShellProcess {
public:
    ShellProcess() = default;
    ShellProcess(ShellProcess const&) = delete;
    ShellProcess& operator=(ShellProcess const&) = delete;
    ~ShellProcess(); // ends a command still running

    // Ends any command still running, clears the output and starts
    // `/bin/sh -c command` with the executable's folder first in PATH.
    // Standard input is a pipe for write() when interactive, /dev/null
    // otherwise. False (exit status -1) when it cannot start, or when the
    // command holds a NUL byte: the shell would run only the text before it.
    bool start(std::string const& command, bool interactive);

    bool running() const { return pid_ > 0; }
    // Collects output for up to timeoutMs and notices the end of the command.
    void pump(int timeoutMs);
    // Collects output until the command ends. Processes it left running in
    // the background are not waited for.
    void wait();
    // Kills a running command and the processes it started.
    void terminate();
    // To the command's standard input; false when there is none.
    bool write(std::string_view bytes);

    // The output collected so far, which is then cleared.
    std::string takeOutput();
    // Of the last command that ended: its exit code, 128 + the signal that
    // ended it, or -1 (not ended yet or never started).
    int32_t exitStatus() const { return status_; }

private:
    void readAvailable();
    void reap(bool block);
    void closePipes();

    pid_t pid_ = -1;
    base::UniqueFd out_;
    base::UniqueFd in_;
    std::string output_;
    int32_t status_ = -1;
};
