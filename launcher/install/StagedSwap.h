#pragma once

// Merges what ditto unpacked into a staging folder into the game folder the
// way ditto merges: a file replaces a file, a folder is merged into a
// folder, and nothing the archive does not name goes. The installed game
// bundle is the exception: it is always replaced whole, whatever the archive
// holds, so that no file of the old bundle lives on in the new one.
//
// Every step is a rename on one file system, so no item is ever half there;
// whatever is replaced is kept aside, and until the kept items are let go
// undo() puts the game folder back as it was.

#include "KeptAside.h"

#include <string>
#include <vector>

namespace tarnholt {

class StagedSwap {
public:
    StagedSwap(std::string staging, std::string gameFolder, std::string bundleName, KeptAside& kept);

    // Throws InstallFailure, after undoing what it did, when a step fails.
    void swapIn();
    // Takes out what swapIn brought and puts the kept items back. False with
    // a reason when an item could not go back.
    bool undo(std::string& reason);

private:
    std::string staging_;
    std::string game_;
    std::string bundle_;
    KeptAside& kept_;
    // What swapIn renamed into the game folder, relative to it, in order.
    std::vector<std::string> added_;
};

}
