#pragma once

#include "Date.h"
#include "UniqueFd.h"
#include "WriteBehind.h"

#include <functional>
#include <string>
#include <sys/types.h>

namespace tarnholt {

// A file being written beside its destination that takes its name only once
// it is whole. Where the file system can, it is a file without a name until
// then (O_TMPFILE), which a killed run cannot leave behind and which costs
// no second name and rename; elsewhere it is a part file of its own name,
// removed unless it was renamed into place. Written straight through its
// descriptor, which also takes its date and mode: nothing is looked up by
// path again.
class PartFile {
public:
    // Made in the folder open as `folderFd` (the folder `folder`) with `mode`
    // as far as the process's umask lets it. `naming`, when given, is told
    // each name a part file takes before it takes it (a killed run leaves
    // it behind).
    PartFile(int folderFd, std::string const& folder, mode_t mode,
             std::function<void(std::string const&)> naming = nullptr);
    ~PartFile();
    PartFile(PartFile const&) = delete;
    PartFile& operator=(PartFile const&) = delete;

    // From here on the bytes are gathered into the writer's buffers and
    // written on its thread, a whole buffer at a time, while the caller
    // produces the next ones.
    void writeBehind(fw::WriteBehind& writer) { writer_ = &writer; }

    // The bytes, or the error number of the write that failed (behind: of a
    // write that failed so far; flush() tells the rest).
    int write(char const* bytes, size_t n);
    // Writes what was gathered and waits for it: the error number of the
    // write that failed, or 0. Before the file's date is set, which a later
    // write would change.
    int flush();
    // Has `writer` start the file's write-back to the disk, on its thread.
    void startWriteBack(fw::WriteBehind& writer);
    // A date that no time_t holds leaves the file's own date. 0, or the
    // error number.
    int setDate(fw::Date& date);
    // The mode it was made with, whole: the umask is for new files of the
    // user's own, not for the game's programs. 0, or the error number.
    int keepMode();
    // Done with the file, once it has its name (a file without one would
    // end with its descriptor): 0, or the error number of the close, which
    // some file systems report a failed write with.
    int close() { return fd_.close(); }
    // Whether the part took the name `leaf` in its folder (the item
    // `target`) without replacing anything. Where the file system cannot
    // tell, it says so as if something were there, and the caller looks.
    bool renameIfFree(std::string const& leaf, std::string const& target);
    // Takes the name `leaf` once nothing stands there any more, where the
    // file system could not tell whether something did.
    void renameTo(std::string const& leaf, std::string const& target);

private:
    int gather(char const* bytes, size_t n);
    // Makes the part as a file of a name of its own in its folder.
    void makeNamed();
    // Links the file without a name as `name` in its folder.
    int linkAs(std::string const& name) const;

    std::string folder_;
    int folderFd_;
    std::string name_; // empty while the file has no name
    mode_t mode_;
    std::function<void(std::string const&)> naming_;
    base::UniqueFd fd_;
    bool committed_ = false;
    fw::WriteBehind* writer_ = nullptr;
    char* buffer_ = nullptr; // borrowed from writer_, filled_ bytes of it
    size_t filled_ = 0;
};

}
