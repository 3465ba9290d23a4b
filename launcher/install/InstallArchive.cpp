/*
 * Runs the chosen installer over the archive, returns anything it throws as an InstallFailure, and
 * words the message for an install that did not complete.
 */
#include "InstallArchive.h"

#include "DittoInstall.h"
#include "EntryByEntryInstall.h"

#include <exception>
#include <utility>

namespace tarnholt {

namespace {

constexpr char kNotInstalled[] = "The update could not be installed.";
constexpr char kZipFileNotFound[] = "Zip file not found.";

}

std::optional<InstallFailure> InstallArchive(fw::FolderItem* archive, Installer installer,
                                             std::function<InstallTarget()> const& target, InstallHooks hooks)
{
    if (!archive || !archive->Exists())
        return InstallFailure{kZipFileNotFound};
    // InstallFailure is caught first so that its gameIntact flag survives; other exceptions keep
    // only their text.
    try {
        if (installer == Installer::Ditto)
            DittoInstall(target(), std::move(hooks)).run(archive);
        else
            EntryByEntryInstall(target(), std::move(hooks)).run(archive);
    } catch (InstallFailure const& failure) {
        return failure;
    } catch (std::exception const& e) {
        return InstallFailure{e.what()};
    } catch (...) {
        return InstallFailure{""};
    }
    return std::nullopt;
}

std::string NotInstalled(std::string const& reason)
{
    // An empty reason, as from an unknown exception, leaves the headline alone; "disk full" gives
    // the headline, a newline, then "disk full".
    return reason.empty() ? std::string(kNotInstalled) : std::string(kNotInstalled) + "\n" + reason;
}

}
