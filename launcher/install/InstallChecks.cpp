/*
 * Checks made before an install touches the game: whether an entry name lands strictly below the
 * destination, and whether the disk has room.
 */
#include "InstallChecks.h"

#include "InstallNames.h"

#include <string_view>
#include <sys/statvfs.h>

namespace tarnholt {

bool AcceptableEntryName(std::string const& name, std::string const& archiveName)
{
    if (name.find('\0') != std::string::npos)
        return false;
    // Asked of every entry before an install: counts its parts rather than
    // keeping them.
    size_t parts = 0;
    std::string_view first;
    std::string_view rest(name);
    while (!rest.empty()) {
        size_t const slash = rest.find('/');
        std::string_view const part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Empty parts from "//" or a leading or trailing "/" are skipped, so "/a//b/" counts two
        // parts.
        if (part.empty())
            continue;
        if (part == "." || part == ".." || part.starts_with(kInstallPrefix))
            return false;
        if (parts++ == 0)
            first = part;
    }
    if (parts == 0)
        return false;
    // Only a name whose single part equals the archive's name is refused: with "g.zip", "g.zip/"
    // fails but "g.zip/x" passes.
    return !(parts == 1 && first == archiveName);
}

bool HasRoomFor(std::string const& folder, uint64_t bytes)
{
    struct statvfs fs{};
    if (::statvfs(folder.c_str(), &fs) != 0)
        return false;
    // Blocks free to unprivileged writers times the fragment size, multiplied in 64 bits.
    return bytes <= static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

}
