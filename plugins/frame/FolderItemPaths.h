/*
 * Folder items as CoreFoundation URLs and POSIX paths. The item need not
 * exist: a missing item is named by its existing folder and its name.
 */
#ifndef PLUGIN_FRAME_FOLDERITEMPATHS_H
#define PLUGIN_FRAME_FOLDERITEMPATHS_H

#include "PluginFrame.h"

#include <CoreServices/CoreServices.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A URL the caller releases, or null. */
CFURLRef FolderItemToURL(HostObject item);

/* The item's path as UTF-8, in Unicode decomposed form (NFD), in a buffer
 * the caller frees with free(); null when it has none. */
char* FolderItemToPath(HostObject item);

#ifdef __cplusplus
}
#endif

#endif
