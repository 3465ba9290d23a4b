/*
 * Authorization: asks the system's policy whether this process may use a
 * named right, keeps the rights it was given on an authorization reference,
 * and starts a tool once the administrator right is held.
 *
 * The policy lives outside the process (a rules file and the user at the
 * terminal); callers see only the calls and status values below.
 *
 * Plain C, built for 32-bit x86: pointers and size_t are 4 bytes, so an
 * AuthorizationItem is 16 bytes. The static assertions at the end keep the
 * layouts honest.
 */
#ifndef SECURITY_AUTHORIZATION_H
#define SECURITY_AUTHORIZATION_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library is built with hidden symbols; only the calls below are
 * exported. */
#if defined(__GNUC__)
#define SECURITY_API __attribute__((visibility("default")))
#else
#define SECURITY_API
#endif

/* Every call returns an OSStatus: 0 on success, a negative code otherwise. */
enum {
    errAuthorizationSuccess = 0,
    errAuthorizationInvalidSet = -60001,
    errAuthorizationInvalidRef = -60002,
    errAuthorizationInvalidTag = -60003,
    errAuthorizationInvalidPointer = -60004,
    errAuthorizationDenied = -60005,
    errAuthorizationCanceled = -60006,
    errAuthorizationInteractionNotAllowed = -60007,
    errAuthorizationInternal = -60008,
    errAuthorizationExternalizeNotAllowed = -60009,
    errAuthorizationInternalizeNotAllowed = -60010,
    errAuthorizationInvalidFlags = -60011,
    errAuthorizationToolExecuteFailure = -60031,
    errAuthorizationToolEnvironmentError = -60032,
    errAuthorizationBadAddress = -60033
};

typedef UInt32 AuthorizationFlags;

enum {
    kAuthorizationFlagDefaults = 0,
    /* The user may be asked on the terminal. */
    kAuthorizationFlagInteractionAllowed = 1 << 0,
    /* Rights not yet held are evaluated against the policy. */
    kAuthorizationFlagExtendRights = 1 << 1,
    /* Refused rights are left out instead of failing the call. */
    kAuthorizationFlagPartialRights = 1 << 2,
    /* AuthorizationFree: drop the rights from the shared session too. */
    kAuthorizationFlagDestroyRights = 1 << 3,
    /* Evaluate now, as with kAuthorizationFlagExtendRights. */
    kAuthorizationFlagPreAuthorize = 1 << 4
};

/* A live authorization; opaque to callers. */
typedef const struct AuthorizationOpaqueRef* AuthorizationRef;

typedef const char* AuthorizationString;

typedef struct {
    AuthorizationString name;
    size_t valueLength;
    void* value;
    UInt32 flags;
} AuthorizationItem;

typedef struct {
    UInt32 count;
    AuthorizationItem* items;
} AuthorizationItemSet;

typedef AuthorizationItemSet AuthorizationRights;
typedef AuthorizationItemSet AuthorizationEnvironment;

#define kAuthorizationEmptyEnvironment NULL

/* The right a caller needs to start a tool with AuthorizationExecuteWithPrivileges. */
#define kAuthorizationRightExecute "system.privilege.admin"

enum { kAuthorizationExternalFormLength = 32 };

/* Names a live authorization within this process, so it can be handed on as
 * plain bytes and turned back into a reference. */
typedef struct {
    char bytes[kAuthorizationExternalFormLength];
} AuthorizationExternalForm;

/* Makes a new reference and, when `rights` is given, obtains them as
 * AuthorizationCopyRights would. With `authorization` NULL the rights are
 * only evaluated and no reference is kept. On failure *authorization is NULL. */
SECURITY_API OSStatus AuthorizationCreate(const AuthorizationRights* rights,
                                          const AuthorizationEnvironment* environment,
                                          AuthorizationFlags flags,
                                          AuthorizationRef* authorization);

/* Frees the reference. With kAuthorizationFlagDestroyRights the rights it
 * shares with references made from its external form are dropped as well. */
SECURITY_API OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags);

/* Obtains `rights` on the reference. *authorizedRights, when asked for, is a
 * new set holding the rights this call authorized; free it with
 * AuthorizationFreeItemSet. */
SECURITY_API OSStatus AuthorizationCopyRights(AuthorizationRef authorization,
                                              const AuthorizationRights* rights,
                                              const AuthorizationEnvironment* environment,
                                              AuthorizationFlags flags,
                                              AuthorizationRights** authorizedRights);

/* Information gathered while obtaining rights; tag NULL means all of it.
 * Known tag: "username". Free *info with AuthorizationFreeItemSet. */
SECURITY_API OSStatus AuthorizationCopyInfo(AuthorizationRef authorization,
                                            AuthorizationString tag,
                                            AuthorizationItemSet** info);

SECURITY_API OSStatus AuthorizationMakeExternalForm(AuthorizationRef authorization,
                                                    AuthorizationExternalForm* extForm);

SECURITY_API OSStatus AuthorizationCreateFromExternalForm(const AuthorizationExternalForm* extForm,
                                                          AuthorizationRef* authorization);

/* Frees a set returned by this library; any other pointer is refused. */
SECURITY_API OSStatus AuthorizationFreeItemSet(AuthorizationItemSet* set);

/* Obtains kAuthorizationRightExecute, then starts pathToTool with the given
 * NULL-terminated arguments. With communicationsPipe, the tool's standard
 * input and output are joined to a stream returned there. The tool is not
 * waited for. */
SECURITY_API OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization,
                                                         const char* pathToTool,
                                                         AuthorizationFlags options,
                                                         char* const* arguments,
                                                         FILE** communicationsPipe);

#ifdef __cplusplus
}
#endif

#if defined(__i386__)
#ifdef __cplusplus
static_assert(sizeof(AuthorizationItem) == 16, "AuthorizationItem layout");
static_assert(sizeof(AuthorizationItemSet) == 8, "AuthorizationItemSet layout");
static_assert(sizeof(AuthorizationExternalForm) == 32, "AuthorizationExternalForm layout");
#else
_Static_assert(sizeof(AuthorizationItem) == 16, "AuthorizationItem layout");
_Static_assert(sizeof(AuthorizationItemSet) == 8, "AuthorizationItemSet layout");
_Static_assert(sizeof(AuthorizationExternalForm) == 32, "AuthorizationExternalForm layout");
#endif
#endif

#endif
