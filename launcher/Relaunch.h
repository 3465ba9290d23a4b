#pragma once

// Starting the launcher again: on the other target a granted update right
// is used by a new run, which finds the admin flag set and updates at once.

#include "FolderItem.h"
#include "StringArray.h"

namespace tarnholt {

// Starts `executable` with the texts of `arguments`, detached and with this
// run's environment. False when it could not be started.
bool Relaunch(fw::FolderItem const& executable, fw::StringArray const& arguments);

}
