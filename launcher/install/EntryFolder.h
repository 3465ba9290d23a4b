#pragma once

#include "InstallFailure.h"
#include "UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <string>

namespace tarnholt {

// The folder that holds the file being written, kept open from one entry to
// the next: the part file's open and its rename then name one component in
// it instead of walking the whole path again, three walks an entry. The walk
// forgets it whenever it deletes folders, as one of them may be this one or
// hold it; a folder deleted behind the walk's back takes no new names.
class EntryFolder {
public:
    // The folder's descriptor, opened anew only when the folder differs.
    int open(std::string const& path)
    {
        if (fd_.valid() && path == path_)
            return fd_.get();
        forget();
        fd_.reset(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!fd_.valid())
            throw InstallFailure{CannotWrite(path, errno)};
        path_ = path;
        return fd_.get();
    }
    void forget()
    {
        fd_.reset();
        path_.clear();
    }

private:
    std::string path_;
    base::UniqueFd fd_;
};

}
