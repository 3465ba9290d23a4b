#include "StagedEntry.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ditto {

namespace {

// How many taken names to step over before giving up; a clash means an
// entry happens to be named like our temporaries, which is rare.
constexpr int maxAttempts = 100;

} // namespace

std::string StagedEntry::nextTemporaryName()
{
    static unsigned long counter = 0;
    // getpid is a system call each time; one per run is enough.
    static const std::string pid = std::to_string(::getpid());
    return ".ditto-" + pid + "-" + std::to_string(++counter) + ".tmp";
}

template<class Make>
bool StagedEntry::createUnderFreshName(int dirFd, int& error, Make make)
{
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        std::string name = nextTemporaryName();
        if (make(name)) {
            dirFd_ = dirFd;
            temporaryName_ = std::move(name);
            return true;
        }
        if (errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    error = EEXIST;
    return false;
}

bool StagedEntry::createFile(int dirFd, int& error)
{
    return createUnderFreshName(dirFd, error, [&](std::string const& name) {
        int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        fd_.reset(fd);
        return true;
    });
}

bool StagedEntry::createNewFile(int dirFd, const std::string& finalName, mode_t mode, int& error)
{
    int fd = ::openat(dirFd, finalName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        error = errno;
        return false;
    }
    fd_.reset(fd);
    dirFd_ = dirFd;
    temporaryName_ = finalName;
    inPlace_ = true;
    return true;
}

bool StagedEntry::createSymlink(int dirFd, const std::string& target, int& error)
{
    return createUnderFreshName(dirFd, error, [&](std::string const& name) {
        return ::symlinkat(target.c_str(), dirFd, name.c_str()) == 0;
    });
}

bool StagedEntry::commit(const std::string& finalName, int& error)
{
    // close() can be the first to report a failed write (quota, NFS).
    if (int const closeError = fd_.close()) {
        error = closeError;
        return false;
    }
    if (!inPlace_ && ::renameat(dirFd_, temporaryName_.c_str(), dirFd_, finalName.c_str()) != 0) {
        error = errno;
        return false;
    }
    temporaryName_.clear();
    return true;
}

StagedEntry::~StagedEntry()
{
    fd_.reset();
    if (!temporaryName_.empty())
        ::unlinkat(dirFd_, temporaryName_.c_str(), 0);
}

} // namespace ditto
