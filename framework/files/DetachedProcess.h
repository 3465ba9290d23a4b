#pragma once

// Starting a program that is not ours to wait for: it runs in a session of
// its own, with standard input from /dev/null and our standard output and
// error, and it outlives us.

#include <string>
#include <vector>

namespace fw {

// Starts `program` with `arguments` (after its own name) and this process's
// environment. Returns 0 once it is started, else an errno.
int StartDetached(std::string const& program, std::vector<std::string> const& arguments);

}
