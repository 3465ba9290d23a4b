/*
 * Copies elements 0 through UBound into plain strings for the detached start, which reports
 * success as zero.
 */
#include "Relaunch.h"

#include "DetachedProcess.h"

namespace tarnholt {

bool Relaunch(fw::FolderItem const& executable, fw::StringArray const& arguments)
{
    std::vector<std::string> words;
    for (int32_t i = 0; i <= arguments.UBound(); ++i)
        words.push_back(arguments.At(i).str());
    return fw::StartDetached(executable.path(), words) == 0;
}

}
