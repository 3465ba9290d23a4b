#pragma once

#include "UniqueFd.h"

#include <string>
#include <sys/types.h>

namespace ditto {

// A file or symbolic link made under a temporary name in its final folder
// and renamed over its real name only by commit(), so an entry that fails
// half-way never replaces what held its real name. Dropped uncommitted, the
// temporary is removed. A file whose name nothing holds yet is made under
// that name at once (createNewFile): there is nothing to replace, and the
// rename would cost two more searches of the folder; dropped uncommitted,
// it is removed the same way.
class StagedEntry {
public:
    // An empty regular file (mode 0600 until the caller sets the real one),
    // open for writing. Returns false with `error` (errno) on failure.
    bool createFile(int dirFd, int& error);
    // An empty regular file under `finalName` itself, with `mode`, open for
    // writing; false with EEXIST when anything holds that name.
    bool createNewFile(int dirFd, const std::string& finalName, mode_t mode, int& error);
    // A symbolic link to `target`.
    bool createSymlink(int dirFd, const std::string& target, int& error);

    // The open file; only after createFile.
    int fd() const { return fd_.get(); }
    const std::string& temporaryName() const { return temporaryName_; }

    // Closes the file and renames the temporary to `finalName`. renameat
    // replaces an existing file or link at that name, never following it.
    bool commit(const std::string& finalName, int& error);

    StagedEntry() = default;
    StagedEntry(const StagedEntry&) = delete;
    StagedEntry& operator=(const StagedEntry&) = delete;
    ~StagedEntry();

private:
    std::string nextTemporaryName();
    // Makes the entry under a temporary name no other entry holds: make(name)
    // returns false with errno set, EEXIST for a name already taken.
    template<class Make>
    bool createUnderFreshName(int dirFd, int& error, Make make);

    int dirFd_ = -1;
    base::UniqueFd fd_;
    std::string temporaryName_; // the name to remove unless committed
    bool inPlace_ = false;      // made under its final name: commit renames nothing
};

} // namespace ditto
