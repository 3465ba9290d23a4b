#include "SyncFileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tarnholt {

int SyncFileSystem(std::string const& folder)
{
    int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // One sync of the whole file system costs about what a sync of each new
    // file would, without opening them all again.
    int const error = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

}
