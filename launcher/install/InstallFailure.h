#pragma once

// Thrown inside the install step when the install cannot complete; the step
// reports the reason under "The update could not be installed.".

#include "FileReasons.h"

#include <string>

namespace tarnholt {

struct InstallFailure {
    std::string reason;
    // False when what the install changed could not all be put back.
    bool gameIntact = true;
};

// Why a step in the game folder failed: the framework's words for it.
using fw::CannotMove;
using fw::CannotRead;
using fw::CannotRemove;
using fw::CannotWrite;

// What a message adds when the installed game could not be put back whole:
// `reason` says what could not be restored.
inline std::string NotPutBack(std::string const& reason)
{
    return "The installed game could not be put back whole: " + reason;
}

}
