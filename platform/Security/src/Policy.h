// The system's side of authorization: what the rules file says about a right.
#pragma once

#include <string_view>

namespace security {

enum class Rule { Allow, Deny, Cancel, Authenticate };

// Looks the right up in the rules file named by AUTHORIZATION_POLICY (else
// /etc/authorization.rules). The file is read on every call so that a
// changed policy applies to the next evaluation.
Rule ruleFor(std::string_view right);

}  // namespace security
