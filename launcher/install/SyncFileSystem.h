#pragma once

#include <string>

namespace tarnholt {

// Makes everything written to the file system that holds `folder` durable,
// so that a power cut cannot take back what the caller records next.
// 0, or the error number of the open or the sync.
int SyncFileSystem(std::string const& folder);

}
