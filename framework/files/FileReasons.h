#pragma once

// Why a step on a file or folder failed, in the words a player reads:
// the step, the path and the system's reason.

#include <cstring>
#include <string>

namespace fw {

inline std::string CannotWrite(std::string const& path, int error)
{
    return "Cannot write " + path + ": " + std::strerror(error);
}

inline std::string CannotMove(std::string const& path, int error)
{
    return "Cannot move " + path + ": " + std::strerror(error);
}

inline std::string CannotRemove(std::string const& path, int error)
{
    return "Cannot remove " + path + ": " + std::strerror(error);
}

inline std::string CannotRead(std::string const& path, int error)
{
    return "Cannot read " + path + ": " + std::strerror(error);
}

}
