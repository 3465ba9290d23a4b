/*
 * The plug-in frame: what every bundle links to talk to the host.
 *
 * REALPluginMain keeps the host's resolver and starts the bundle, which
 * registers its classes in RegisterBundleClasses(). Each host service has a
 * wrapper of the same name that asks the resolver for the service's address
 * the first time and keeps it; while the host answers null the wrapper asks
 * again at each call and returns nil, 0 or false (doing nothing) without
 * calling anything.
 */
#ifndef PLUGIN_FRAME_H
#define PLUGIN_FRAME_H

#include "PluginInterface.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct FSRef;
struct FSSpec;
struct HFSUniStr255;

/* The bundle's one exported function. */
__attribute__((visibility("default"))) void REALPluginMain(HostFunctionResolver resolver);

/* Each bundle defines it: registers the bundle's classes with the host. */
void RegisterBundleClasses(void);

/* Services every bundle uses. */
int32_t PluginRegisterClass(PluginClassRecord* record);
HostString* REALBuildString(const void* bytes, int32_t length);
void REALSetStringEncoding(HostString* s, uint32_t encoding);
HostString* REALConvertString(HostString* s, uint32_t encoding);
void REALUnlockString(HostString* s);
void REALUnlockObject(HostObject object);
/* A new object with one reference, or nil. */
HostObject PluginNewInstance(const char* className);

/* Services of the archive bundle. */
/* The caller's reference to the exception goes with the raise. */
void RuntimeRaiseException(HostObject exception);
bool REALSetPropValueString(HostObject object, const char* name, HostString* value);
bool REALGetPropValueInt(HostObject object, const char* name, int32_t* value);
bool REALSetPropValueInt(HostObject object, const char* name, int32_t value);
bool REALFSRefFromFolderItem(HostObject folderItem, struct FSRef* ref, struct HFSUniStr255* nameOrNull);
bool REALFSSpecFromFolderItem(struct FSSpec* location, HostObject folderItem);

/* Services of the authorization bundle. */
void REALLockObject(HostObject object);
int32_t RuntimeUBound(HostObject stringArray);
/* The element with a reference for the caller, or nil. */
HostString* RuntimeDirectReadStringArray(HostObject stringArray, int32_t index);

/* A host string of the bytes, with one reference, in the given encoding;
 * UTF-16 and UTF-32 text is converted to UTF-8. Nil for no bytes. */
HostString* BuildHostString(const void* bytes, int32_t length, uint32_t encoding);

/* A host string's text and length; a nil string reads as empty text. The
 * text is followed by a NUL byte. */
const char* HostStringText(const HostString* s);
int32_t HostStringLength(const HostString* s);

/* Raises a NilObjectException with the text (may be null) as its Message. */
void RaiseNilObjectError(const char* text);

#ifdef __cplusplus
}
#endif

#endif
