/* The Carbon File Manager calls the plug-ins use, over the POSIX file system.

   An FSRef names an existing item by the id of its canonical path (symbolic
   links resolved) in a table shared by the whole process: the same item gives
   the same FSRef, whichever way its path was spelled. An FSRef only means
   something inside the process that made it. Items are looked up again on
   every use, so an FSRef whose item was removed gives fnfErr, and one whose
   item was replaced names the new item.

   An FSSpec is {kFSRootVolumeRefNum, id of the parent folder, leaf name as
   the UTF-8 bytes of a Pascal string}. Folder ids are the nodeID that
   FSGetCatalogInfo reports. As on HFS, "/" is folder fsRtDirID and its
   parent is fsRtParID, which names no folder: the FSSpec of "/" is
   {kFSRootVolumeRefNum, fsRtParID, "/"}, and its parentRef is all zeroes. */
#ifndef TARNHOLT_CORESERVICES_FILES_H
#define TARNHOLT_CORESERVICES_FILES_H

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

enum {
    noErr = 0,
    ioErr = -36, /* the item could not be looked up for another reason */
    nsvErr = -35, /* not an FSRef made in this process */
    bdNamErr = -37,
    fnfErr = -43,
    paramErr = -50
};

typedef SInt16 FSVolumeRefNum;
enum {
    kFSRootVolumeRefNum = -1 /* the only volume */
};

enum {
    fsRtParID = 1,
    fsRtDirID = 2
};

typedef unsigned char Str63[64];

struct FSRef {
    UInt8 hidden[80];
};
typedef struct FSRef FSRef;

#pragma pack(push, 2)
struct FSSpec {
    FSVolumeRefNum vRefNum;
    SInt32 parID;
    Str63 name;
};
#pragma pack(pop)
typedef struct FSSpec FSSpec;

struct HFSUniStr255 {
    UInt16 length;
    UniChar unicode[255];
};
typedef struct HFSUniStr255 HFSUniStr255;

#ifdef __cplusplus
static_assert(sizeof(FSRef) == 80, "FSRef is 80 bytes");
static_assert(sizeof(FSSpec) == 70, "FSSpec is 70 bytes");
static_assert(sizeof(HFSUniStr255) == 512, "HFSUniStr255 is 512 bytes");
#else
_Static_assert(sizeof(FSRef) == 80, "FSRef is 80 bytes");
_Static_assert(sizeof(FSSpec) == 70, "FSSpec is 70 bytes");
_Static_assert(sizeof(HFSUniStr255) == 512, "HFSUniStr255 is 512 bytes");
#endif

typedef UInt32 FSCatalogInfoBitmap;
enum {
    kFSCatInfoNone = 0x00000000,
    kFSCatInfoNodeFlags = 0x00000002,
    kFSCatInfoVolume = 0x00000004,
    kFSCatInfoParentDirID = 0x00000008,
    kFSCatInfoNodeID = 0x00000010
};

enum {
    kFSNodeIsDirectoryMask = 0x0010
};

/* Only the fields asked for in whichInfo are written. */
struct FSCatalogInfo {
    UInt16 nodeFlags;
    FSVolumeRefNum volume;
    UInt32 parentDirID;
    UInt32 nodeID;
};
typedef struct FSCatalogInfo FSCatalogInfo;

/* utf8Path must be absolute and valid UTF-8 (paramErr / bdNamErr); fnfErr
   when the item does not exist. isDirectory may be NULL. */
CF_EXPORT OSStatus FSPathMakeRef(const UInt8 *path, FSRef *ref, Boolean *isDirectory);

/* The canonical path as NUL-terminated UTF-8. paramErr, with an empty string
   in path when there is room for one, if it does not fit. */
CF_EXPORT OSStatus FSRefMakePath(const FSRef *ref, UInt8 *path, UInt32 maxPathSize);

/* Any out-pointer may be NULL. Nothing is written unless the call succeeds;
   bdNamErr when fsSpec is asked for and the name is over 63 bytes. */
CF_EXPORT OSErr FSGetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo,
                                 FSCatalogInfo *catalogInfo, HFSUniStr255 *outName,
                                 FSSpec *fsSpec, FSRef *parentRef);

/* nsvErr for another volume; bdNamErr for a name that is empty, not UTF-8,
   holds '/' or NUL, or is "." or ".."; fnfErr when the folder id is unknown
   or the item does not exist. */
CF_EXPORT OSErr FSpMakeFSRef(const FSSpec *source, FSRef *newRef);

CF_EXTERN_C_END

#endif
