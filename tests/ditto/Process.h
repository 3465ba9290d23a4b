#pragma once

#include <string>
#include <vector>

namespace ditto_test {

struct ProcessResult {
    int exitCode = -1; // -1 when the process died by a signal or could not start.
    std::string out;
    std::string err;
};

// Runs argv[0] (looked up in PATH) in `workingDirectory` (if not empty) and
// collects its output. A non-zero `addressSpaceLimit` caps the child's
// virtual memory (RLIMIT_AS) in bytes. `environment` adds or replaces
// variables ("NAME=value") for the child only.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& workingDirectory = {},
                         unsigned long addressSpaceLimit = 0, const std::vector<std::string>& environment = {});

} // namespace ditto_test
