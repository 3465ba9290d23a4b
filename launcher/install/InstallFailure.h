#pragma once

// Thrown inside the install step when the install cannot complete; the step
// reports the reason under "The update could not be installed.".

#include <cstring>
#include <string>

namespace tarnholt {

struct InstallFailure {
    std::string reason;
    // False when what the install changed could not all be put back.
    bool gameIntact = true;
};

// The reason for a write into the game folder that failed with `error`.
inline std::string CannotWrite(std::string const& path, int error)
{
    return "Cannot write " + path + ": " + std::strerror(error);
}

// The reason for a rename in the game folder that failed with `error`.
inline std::string CannotMove(std::string const& path, int error)
{
    return "Cannot move " + path + ": " + std::strerror(error);
}

// The reason for a removal in the game folder that failed with `error`.
inline std::string CannotRemove(std::string const& path, int error)
{
    return "Cannot remove " + path + ": " + std::strerror(error);
}

// The reason for a folder or file of the game folder that could not be read.
inline std::string CannotRead(std::string const& path, int error)
{
    return "Cannot read " + path + ": " + std::strerror(error);
}

// What a message adds when the installed game could not be put back whole:
// `reason` says what could not be restored.
inline std::string NotPutBack(std::string const& reason)
{
    return "The installed game could not be put back whole: " + reason;
}

}
