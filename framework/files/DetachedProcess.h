#pragma once

// Starting a program that is not ours to wait for: it runs in a session of
// its own, with standard input from /dev/null, our standard output and
// error and no other descriptor of ours, every signal at its default and
// none blocked; it outlives us.

#include <string>
#include <vector>

namespace fw {

// Starts `program` with `arguments` (after its own name) and this process's
// environment. Returns 0 once it runs, else the errno of the failed start
// (ENOENT, EACCES, ENOEXEC ...), as exec gave it.
int StartDetached(std::string const& program, std::vector<std::string> const& arguments);

}
