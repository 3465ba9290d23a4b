#pragma once

// The launcher's side of the plug-in binding: the parts it loads, the one
// table of plug-in entry points (filled once at start-up, by key, in a fixed
// order) and the trampolines through which every call into a plug-in goes.

#include "Exceptions.h"
#include "PluginInterface.h"

#include <cstdint>

namespace tarnholt {

// Entry indexes, in lookup order: the framework's plug-ins, then the plug-in
// classes in declaration order (constructor, destructor, methods in record
// order, shared methods, setters).
enum Entrypoint : int {
    // Framework plug-ins.
    kMD5,
    kMD5Digest_init,
    kMD5Digest_Process,
    kMD5Digest_Clear,
    kMD5Digest_Value_Get,
    kEncodeBase64,
    kShell_init,
    kShell_exit,
    kShell_Execute,
    kShell_Execute_parameters,
    kShell_ReadAll,
    kShell_Write,
    kShell_WriteLine,
    kShell_Close,
    kShell_Poll,
    kShell_Result_Get,
    kShell_Mode_Set,
    kShell_Canonical_Get,
    kShell_Canonical_Set,
    // ZipDWK
    kZipDWK_init,
    kZipDWK_exit,
    kZipDWK_Constructor,
    kZipDWK_Write,
    kZipDWK_Close,
    kZipDWK_CloseFile,
    kZipDWK_CloseFileRaw,
    kZipDWK_CreateFile7,
    kZipDWK_CreateFile8,
    kZipDWK_CreateFile13,
    // ZipFileInfoDWK
    kZipFileInfoDWK_SetDate,
    // UnZipDWK
    kUnZipDWK_init,
    kUnZipDWK_exit,
    kUnZipDWK_FileInfo,
    kUnZipDWK_FileName,
    kUnZipDWK_FilePosition,
    kUnZipDWK_LocateFile,
    kUnZipDWK_Comment,
    kUnZipDWK_CommentSize,
    kUnZipDWK_Count,
    kUnZipDWK_Constructor,
    kUnZipDWK_Close,
    kUnZipDWK_GoToFirstFile,
    kUnZipDWK_GoToNextFile,
    kUnZipDWK_CloseCurrentFile,
    kUnZipDWK_Position,
    kUnZipDWK_EOF,
    kUnZipDWK_ReadCurrentFile,
    kUnZipDWK_Offset,
    kUnZipDWK_OpenCurrentFile,
    kUnZipDWK_OpenCurrentFilePassword,
    kUnZipDWK_OpenCurrentFile2,
    kUnZipDWK_OpenCurrentFile3,
    kUnZipDWK_GetLocalExtrafield,
    kUnZipDWK_CompareFileNames,
    kUnZipDWK_Offset_Set,
    kUnZipDWK_FilePosition_Set,
    // UnZipFileInfoDWK
    kUnZipFileInfoDWK_exit,
    // AuthorizationItemDWK
    kAuthorizationItemDWK_exit,
    // AuthorizationItemSetDWK
    kAuthorizationItemSetDWK_exit,
    kAuthorizationItemSetDWK_Item,
    kAuthorizationItemSetDWK_Append,
    kAuthorizationItemSetDWK_Remove,
    kAuthorizationItemSetDWK_Item_Set,
    // AuthorizationDWK
    kAuthorizationDWK_init,
    kAuthorizationDWK_exit,
    kAuthorizationDWK_AuthorizeOut,
    kAuthorizationDWK_Authorize,
    kAuthorizationDWK_SimpleAuthorize,
    kAuthorizationDWK_Close,
    kAuthorizationDWK_ExternalForm,
    kAuthorizationDWK_Info,
    kAuthorizationDWK_Available,
    kAuthorizationDWK_NewAuthorization,
    kAuthorizationDWK_SimpleNewAuthorization,
    kAuthorizationDWK_NewAuthorizationFromExternalForm,
    kAuthorizationDWK_CloseStream,
    kAuthorizationDWK_WriteStream,
    kAuthorizationDWK_ReadStream,
    kAuthorizationDWK_EOFStream,
    kAuthorizationDWK_FlushStream,
    kAuthorizationDWK_Wait,
    kAuthorizationDWK_MakeStreamAsyncron,
    kAuthorizationDWK_Execute,
    kAuthorizationDWK_ExecuteOpenStream,

    kEntrypointCount
};

// The key each entry is looked up by.
char const* EntrypointKey(int entry);

// The table's address: the launcher's one global word.
extern uint32_t* gPluginEntrypoints;

// Loads the plug-in parts in order, allocates the table and fills it by key.
// Nothing is checked here: an empty entry is caught when it is called.
void LoadPluginsAndEntrypoints();

// Raised for a call through an entry whose part or key was not found.
[[noreturn]] void RaiseMissingEntrypoint(int entry);

// A trampoline: the entry's function, called with the glue's arguments. An
// empty entry is never jumped through.
template<int Entry, class R, class... A>
R Trampoline(A... args)
{
    static_assert(Entry >= 0 && Entry < kEntrypointCount);
    uint32_t* table = gPluginEntrypoints;
    uint32_t const address = table ? table[Entry] : 0;
    if (address == 0)
        RaiseMissingEntrypoint(Entry);
    return reinterpret_cast<R (*)(A...)>(static_cast<uintptr_t>(address))(args...);
}

}
