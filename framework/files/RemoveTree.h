#pragma once

#include <string>

namespace fw {

// Removes a file, a link or a folder with everything in it, giving the owner
// access to each folder first so that locked items go too. Links are
// removed, never followed. Nothing there is no failure. The reason for what
// could not be removed (FileReasons.h), or nothing.
std::string RemoveTree(std::string const& path);

}
