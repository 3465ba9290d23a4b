// The system's side of authorization: what the rules file says about a right.
#pragma once

#include <string_view>

namespace security {

enum class Rule { Allow, Deny, Cancel, Authenticate };

// Looks the right up in the rules file named by AUTHORIZATION_POLICY (else
// /etc/authorization.rules). The file is read on every call so that a
// changed policy applies to the next evaluation. A file that is missing,
// unreadable, not a regular file or larger than 1 MiB names no rule, so
// every right is asked for.
Rule ruleFor(std::string_view right);

}  // namespace security
