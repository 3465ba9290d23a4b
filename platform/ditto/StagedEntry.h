#pragma once

#include "UniqueFd.h"

#include <string>

namespace ditto {

// A file or symbolic link made under a temporary name in its final folder
// and renamed over its real name only by commit(), so an entry that fails
// half-way never shows up under its real name. Dropped uncommitted, the
// temporary is removed.
class StagedEntry {
public:
    // An empty regular file (mode 0600 until the caller sets the real one),
    // open for writing. Returns false with `error` (errno) on failure.
    bool createFile(int dirFd, int& error);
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
    UniqueFd fd_;
    std::string temporaryName_;
};

} // namespace ditto
