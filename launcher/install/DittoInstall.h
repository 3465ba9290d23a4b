#pragma once

// The install on macOS: the system tool ditto unpacks the whole archive into
// a staging folder beside the game, which is merged in (StagedSwap.h) only
// once ditto has succeeded and what it wrote is on the disk.

#include "InstallHooks.h"
#include "InstallTarget.h"

namespace tarnholt {

class DittoInstall {
public:
    DittoInstall(InstallTarget target, InstallHooks hooks) : target_(std::move(target)), hooks_(std::move(hooks)) {}
    // Throws InstallFailure when the game could not be updated.
    void run(fw::FolderItem* archive);

private:
    InstallTarget target_;
    InstallHooks hooks_;
};

}
