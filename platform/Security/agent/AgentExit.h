// The agent's exit status is its answer; the library and the agent share
// these values.
#pragma once

namespace security::agent {

constexpr int kAllowed = 0;
constexpr int kCancelled = 1;
// No display could be opened: the library asks elsewhere.
constexpr int kNoDisplay = 2;

// The agent's file name, beside libSecurity.so.
constexpr const char* kFileName = "SecurityAgent";

}  // namespace security::agent
