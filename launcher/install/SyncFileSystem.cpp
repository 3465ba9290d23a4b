#include "SyncFileSystem.h"

#include "UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tarnholt {

int SyncFileSystem(std::string const& folder)
{
    base::UniqueFd const fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return errno;
    // One sync of the whole file system costs about what a sync of each new
    // file would, without opening them all again.
    return ::syncfs(fd.get()) == 0 ? 0 : errno;
}

}
