#pragma once

// The update-right request: asks the system for the launcher's update right,
// with user interaction allowed. True when the right was granted.

#include "FolderItem.h"

namespace tarnholt {

bool authorizeUpdate(fw::FolderItem* executable, fw::Object* parameters);

// An empty framework string array, as the version check passes it.
fw::Ref<fw::Object> NewEmptyStringArray();

}
