/*
 * Lists a folder's entries with opendir and readdir and returns the first errno from the open, a
 * read or the close; on any failure the partial list is cleared, so a caller gets all the names or
 * none.
 */
#include "FolderNames.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace fw {

int FolderNames(std::string const& folder, std::vector<std::string>& names)
{
    names.clear();
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return errno;
    int error = 0;
    for (;;) {
        // The end and a failed read look alike but for errno.
        errno = 0;
        dirent const* e = ::readdir(d);
        if (!e) {
            error = errno;
            break;
        }
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    if (::closedir(d) != 0 && error == 0)
        error = errno;
    if (error != 0)
        names.clear();
    return error;
}

}
