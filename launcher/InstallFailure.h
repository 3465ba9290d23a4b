#pragma once

// Thrown inside the install step when the install cannot complete; the step
// reports the reason under "The update could not be installed.".

#include <string>

namespace tarnholt {

struct InstallFailure {
    std::string reason;
};

}
