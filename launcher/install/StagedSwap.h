#pragma once

// Merges what ditto unpacked into a staging folder into the game folder the
// way ditto merges: a file replaces a file, a folder is merged into a
// folder, and nothing the archive does not name goes. The installed game
// bundle is the exception: it is always replaced whole, whatever the archive
// holds, so that no file of the old bundle lives on in the new one.
//
// Every step is a rename on one file system, so no item is ever half there;
// whatever is replaced is kept aside, and what comes in where the game had
// nothing is recorded first (KeptAside.h), so that until the new version is
// recorded undo() puts the game folder back as it was.

#include "KeptAside.h"

#include <string>

namespace tarnholt {

class StagedSwap {
public:
    StagedSwap(std::string staging, std::string gameFolder, std::string bundleName, KeptAside& kept);

    // Throws InstallFailure when a step fails; undo() then takes back what
    // it did.
    void swapIn();
    // Takes out what swapIn brought and puts the kept items back. False with
    // a reason when an item could not go back.
    bool undo(std::string& reason);

private:
    std::string staging_;
    std::string game_;
    std::string bundle_;
    KeptAside& kept_;
};

}
