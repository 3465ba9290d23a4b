#pragma once

// What an installer asks of the window that runs it.

#include "FolderItem.h"
#include "String.h"

#include <functional>

namespace tarnholt {

class KeptAside;

struct InstallHooks {
    // Shows a line about the install's progress.
    std::function<void(fw::String const&)> show;
    // Ends a complete install: records it, starts the new game and ends the
    // run. What was kept aside may go once the new version is recorded.
    std::function<void(KeptAside&)> finish;
};

}
