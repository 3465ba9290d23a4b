#pragma once

// The install on macOS: the system tool ditto unpacks the whole archive into
// a staging folder beside the game, which is merged in (StagedSwap.h) only
// once ditto has succeeded and what it wrote is on the disk.

#include "InstallHooks.h"

namespace tarnholt {

class DittoInstall {
public:
    explicit DittoInstall(InstallHooks hooks) : hooks_(std::move(hooks)) {}
    // Throws InstallFailure when the game could not be updated.
    void run(fw::FolderItem* archive);

private:
    InstallHooks hooks_;
};

}
