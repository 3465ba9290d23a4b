#include "ArchiveClasses.h"

namespace zarvel {

// A class the host refuses is simply not available; nothing to report.
void RegisterArchiveClasses()
{
    PluginRegisterClass(&zipRecord);
    PluginRegisterClass(&zipFileInfoRecord);
    PluginRegisterClass(&unzipRecord);
    PluginRegisterClass(&unzipFileInfoRecord);
    PluginRegisterClass(&unzipFilePositionRecord);
}

}

extern "C" void RegisterBundleClasses(void)
{
    zarvel::RegisterArchiveClasses();
}
