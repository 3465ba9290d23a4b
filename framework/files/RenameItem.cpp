#include "RenameItem.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace fw {

int RenameItem(std::string const& from, std::string const& to)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    // A folder's ".." changes with its parent, and that takes write access
    // to the folder itself.
    struct stat st;
    if (errno != EACCES || ::lstat(from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR))
        return -1;
    if (::chmod(from.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
        errno = EACCES;
        return -1;
    }
    int const r = std::rename(from.c_str(), to.c_str());
    int const error = errno;
    ::chmod((r == 0 ? to : from).c_str(), st.st_mode & 07777);
    errno = error;
    return r;
}

}
