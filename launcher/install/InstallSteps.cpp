#include "InstallSteps.h"

#include "EntryPaths.h"
#include "InstallChecks.h"
#include "InstallFailure.h"
#include "InstallLeftovers.h"
#include "KeptAside.h"
#include "SyncFileSystem.h"

#include <exception>
#include <optional>
#include <sys/stat.h>

namespace tarnholt {

namespace {

constexpr char kNoRoom[] = "There is not enough free space on the disk.";

// A folder on the way to an entry below the destination that is a link,
// or nothing: a link there would lead the write somewhere else. The entry's
// own name may be one (the rename replaces a link itself), and a folder that
// is not there yet is no link. Names the checks on the name itself let
// through (no "." or "..", not the archive) are the only ones asked about.
std::optional<std::string> LinkOnTheWay(std::string const& dest, std::string_view name, std::string& known,
                                        std::string const& replacedWhole)
{
    std::optional<std::string> link;
    EachNewFolder(known, name, [&](std::string_view folder) {
        if (!replacedWhole.empty() && folder.starts_with(replacedWhole) &&
            (folder.size() == replacedWhole.size() || folder[replacedWhole.size()] == '/'))
            return true;
        std::string path = Below(dest, folder);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        link = std::move(path);
        return false;
    });
    return link;
}

}

void CleanUpBeforeInstall(std::string const& gameFolder, int16_t recordedVersion)
{
    Leftovers const left = CleanUpLeftovers(gameFolder, recordedVersion);
    if (!left.notPutBack.empty())
        throw InstallFailure{NotPutBack(left.notPutBack), false};
    // Nothing of the game is touched yet, but a run must not pile up debris
    // it was told it could not remove.
    if (!left.notRemoved.empty())
        throw InstallFailure{left.notRemoved};
}

ArchiveEntries CheckedEntries(fw::FolderItem& archive, fw::FolderItem& dest, std::string const& replacedWhole)
{
    std::optional<ArchiveEntries> entries = SurveyArchive(archive.path());
    if (!entries)
        throw InstallFailure{kUnreadable};
    std::string const archiveName = archive.Name().str();
    std::string known;
    for (size_t i = 0; i < entries->count(); ++i) {
        std::string const name(entries->name(i));
        if (!AcceptableEntryName(name, archiveName))
            throw InstallFailure{"The archive holds a name that cannot be installed: " + name};
        if (std::optional<std::string> link = LinkOnTheWay(dest.path(), name, known, replacedWhole))
            throw InstallFailure{ThroughLink(*link)};
    }
    if (!HasRoomFor(dest.path(), entries->unpackedSize()))
        throw InstallFailure{kNoRoom};
    return std::move(*entries);
}

void MakeDurable(std::string const& folder)
{
    if (int const error = SyncFileSystem(folder))
        throw InstallFailure{CannotWrite(folder, error)};
}

void PutBackAndRethrow(KeptAside& kept)
{
    std::string notBack;
    bool const back = kept.putBack(notBack);
    try {
        throw;
    } catch (InstallFailure& failure) {
        if (!back) {
            failure.reason += (failure.reason.empty() ? "" : "\n") + NotPutBack(notBack);
            failure.gameIntact = false;
        }
        throw;
    } catch (std::exception const& e) {
        if (!back)
            throw InstallFailure{std::string(e.what()) + "\n" + NotPutBack(notBack), false};
        throw;
    } catch (...) {
        if (!back)
            throw InstallFailure{NotPutBack(notBack), false};
        throw;
    }
}

}
