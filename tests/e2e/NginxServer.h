#pragma once

// nginx from Debian, serving a folder under /tarnvex/ on the content servers'
// ports as a studio would serve its archives: its own ETag, Last-Modified and
// ranges are the reference the launcher is tested against. It runs in the
// foreground, one process, in this test process's network, with its
// configuration, logs, pid and temporary files in a folder of its own.

#include "Harness.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

class NginxServer {
public:
    // Throws when nginx is missing or does not start, with its reason.
    explicit NginxServer(fs::path root, std::vector<int> ports = {kPrimaryPort, kSecondaryPort});
    ~NginxServer();
    NginxServer(NginxServer const&) = delete;

    // The answers so far, in the content server's log form (see
    // content_server.py): each request line, its Range and If-Range
    // headers, then "  -> STATUS BYTES".
    std::string log() const;
    // Waits until the log holds at least `answers` answers; nginx logs one
    // once it is over, which may be a moment after its client saw the end.
    bool waitForAnswers(size_t answers, std::chrono::seconds limit = std::chrono::seconds(10)) const;

private:
    int pid_ = -1;
    testsupport::ScratchFolder dir_;
};

}
