#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <time.h>
#include <vector>

namespace ditto {

// One step of an extraction's file system work, handed from the thread that
// reads and inflates the archive to the thread that writes. A file comes as
// BeginFile, any number of Data pieces and EndFile, all with the same entry
// number; the other kinds stand alone. A Report carries a message the
// reading thread found, so it is printed among the writer's own in archive
// order.
struct WriteOperation {
    enum class Kind : uint8_t {
        Folder,
        BeginFile,
        Data,
        EndFile,
        Symlink,
        Report,
        ReleaseBuffer, // the buffer `data` points into is no longer read
    };

    Kind kind = Kind::Data;
    uint64_t entry = 0; // which file a BeginFile, Data or EndFile belongs to
    std::string name;   // quoted, for messages
    std::vector<std::string> components;
    mode_t permissions = 0;
    timespec mtime{};
    std::string target; // Symlink
    const char* data = nullptr;
    size_t size = 0;
    bool complete = false; // EndFile: the data was read whole and checked
    std::string failure;   // EndFile: why not, to report unless writing failed first; Report: the message
};

} // namespace ditto
