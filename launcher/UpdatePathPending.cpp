#include "MainWin.h"
#include "UpdateRight.h"
#include "UpdateWindowOpener.h"

// The update right and the update window are not part of this build yet: the
// request is refused, so the version check stops the run instead of
// pretending to update.
namespace tarnholt {

bool authorizeUpdate(fw::FolderItem*, fw::Object*) { return false; }

fw::Ref<fw::Object> NewEmptyStringArray() { return nullptr; }

void ShowUpdateWindow() { MainWinInstance()->doQuit(); }

}
