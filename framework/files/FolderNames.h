#pragma once

#include <string>
#include <vector>

namespace fw {

// The names in a folder, "." and ".." left out: 0, or the error number of
// the open, the read or the close that failed (and then no names).
int FolderNames(std::string const& folder, std::vector<std::string>& names);

}
