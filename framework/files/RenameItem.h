#pragma once

#include <string>

namespace fw {

// Renames `from` to `to`, as rename(2), but also a folder the owner may not
// write, which rename(2) cannot give a new parent; it keeps its mode.
// 0, or -1 with errno set.
int RenameItem(std::string const& from, std::string const& to);

}
