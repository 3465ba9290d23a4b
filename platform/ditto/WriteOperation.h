#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <time.h>
#include <vector>

namespace zarvel {
struct InflateJob;
}

namespace ditto {

// One step of an extraction's file system work, handed from the thread that
// reads the archive to the thread that writes. A File carries the job whose
// worker inflates its data (zarvel::InflateWorkers); the writer takes that
// data piece by piece. A
// Report carries a message the reading thread found, so it is printed among
// the writer's own in archive order.
struct WriteOperation {
    enum class Kind : uint8_t {
        Folder,
        File,
        Symlink,
        Report,
    };

    Kind kind = Kind::Report;
    std::string name; // quoted, for messages
    std::vector<std::string> components;
    mode_t permissions = 0;
    timespec mtime{};
    std::string target;                      // Symlink
    std::shared_ptr<zarvel::InflateJob> job; // File
    std::string failure;                     // Report: the message
};

} // namespace ditto
