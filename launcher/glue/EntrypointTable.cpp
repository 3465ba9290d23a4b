/*
 * Binds the launcher to its plug-in functions by key. LoadPluginsAndEntrypoints loads each part of
 * kLoadList in order. It then asks the runtime for a table of kEntrypointCount words and fills
 * word i with the address found for kKeys[i], so the enum in the header, kKeys and the table share
 * one index. Trampolines read that table through gPluginEntrypoints on each call; a zero word, or
 * no table yet, ends in RaiseMissingEntrypoint, which names the entry through EntrypointKey.
 * Loading therefore has to come before any call through a plug-in class.
 */
#include "EntrypointTable.h"

#include "PluginEntrypoints.h"
#include "PluginHost.h"

#include <array>
#include <string>

namespace tarnholt {

// Stays null until LoadPluginsAndEntrypoints runs. While it is null, Trampoline raises the
// missing-entry error and Exit returns at once, so a call made before loading never jumps
// anywhere.
uint32_t* gPluginEntrypoints = nullptr;

namespace {

// Key i is looked up for enum value i, so the two lists must change together and at the same
// place: a key inserted out of step moves every later entry onto another function. Overloads
// differ only in their full signature text, as the three CreateFile keys do.
constexpr std::array<char const*, kEntrypointCount> kKeys = {
    "MD5(data As String) As String",
    "MD5Digest.__init",
    "MD5Digest.Process(data As String)",
    "MD5Digest.Clear()",
    "MD5Digest.Value.Get",
    "EncodeBase64(data As String, lineWrap As Integer = 76) As String",
    "Shell.__init",
    "Shell.__exit",
    "Shell.Execute(command as String)",
    "Shell.Execute(command as String, parameters as String)",
    "Shell.ReadAll() as String",
    "Shell.Write(s as String)",
    "Shell.WriteLine(s as String)",
    "Shell.Close",
    "Shell.Poll",
    "Shell.Result.Get",
    "Shell.Mode.Set",
    "Shell.Canonical.Get",
    "Shell.Canonical.Set",

    "ZipDWK.__init",
    "ZipDWK.__exit",
    "ZipDWK.Constructor(file as folderitem, append as integer)",
    "ZipDWK.Write(data as string)",
    "ZipDWK.Close(GlobalComment as string=\"\")",
    "ZipDWK.CloseFile",
    "ZipDWK.CloseFileRaw(UncompressedSize as integer, CRC32 as integer)",
    "ZipDWK.CreateFile(Filename as string, FileInfo as ZipFileInfoDWK, ExtraLocal as string, ExtraGlobal as string, "
    "Comment as String, CompressionMethod as integer, Level as Integer)",
    "ZipDWK.CreateFile(Filename as string, FileInfo as ZipFileInfoDWK, ExtraLocal as string, ExtraGlobal as string, "
    "Comment as String, CompressionMethod as integer, Level as Integer, Raw as boolean)",
    "ZipDWK.CreateFile(Filename as string, FileInfo as ZipFileInfoDWK, ExtraLocal as string, ExtraGlobal as string, "
    "Comment as String, CompressionMethod as integer, Level as Integer, Raw as boolean, WindowBits as integer, "
    "MemLevel as integer, Strategy as integer, Password as string, crcForCtypting as integer)",

    "ZipFileInfoDWK.SetDate(d as date)",

    "UnZipDWK.__init",
    "UnZipDWK.__exit",
    "UnZipDWK.FileInfo as UnZipFileInfoDWK",
    "UnZipDWK.FileName as string",
    "UnZipDWK.FilePosition as UnZipFilePositionDWK",
    "UnZipDWK.LocateFile(filename as string, CaseSensitive as integer)",
    "UnZipDWK.Comment as string",
    "UnZipDWK.CommentSize as integer",
    "UnZipDWK.Count as integer",
    "UnZipDWK.Constructor(file as folderitem)",
    "UnZipDWK.Close",
    "UnZipDWK.GoToFirstFile",
    "UnZipDWK.GoToNextFile",
    "UnZipDWK.CloseCurrentFile",
    "UnZipDWK.Position as integer",
    "UnZipDWK.EOF as integer",
    "UnZipDWK.ReadCurrentFile(size as integer) as string",
    "UnZipDWK.Offset as integer",
    "UnZipDWK.OpenCurrentFile",
    "UnZipDWK.OpenCurrentFile(password as string)",
    "UnZipDWK.OpenCurrentFile(byref method as integer, byref level as integer, raw as boolean)",
    "UnZipDWK.OpenCurrentFile(byref method as integer, byref level as integer, raw as boolean, password as string)",
    "UnZipDWK.GetLocalExtrafield as string",
    "UnZipDWK.CompareFileNames(filename1 as string, filename2 as string, CaseSensitive as integer) as integer",
    "UnZipDWK.Offset as integer.Set",
    "UnZipDWK.FilePosition as UnZipFilePositionDWK.Set",

    "UnZipFileInfoDWK.__exit",

    "AuthorizationItemDWK.__exit",

    "AuthorizationItemSetDWK.__exit",
    "AuthorizationItemSetDWK.Item(index as integer) as AuthorizationItemDWK",
    "AuthorizationItemSetDWK.Append(item as AuthorizationItemDWK)",
    "AuthorizationItemSetDWK.Remove(index as integer)",
    "AuthorizationItemSetDWK.Item(index as integer) as AuthorizationItemDWK.Set",

    "AuthorizationDWK.__init",
    "AuthorizationDWK.__exit",
    "AuthorizationDWK.Authorize(rights as AuthorizationItemSetDWK, flags as integer, byref outrights as "
    "AuthorizationItemSetDWK)",
    "AuthorizationDWK.Authorize(rights as AuthorizationItemSetDWK, flags as integer)",
    "AuthorizationDWK.SimpleAuthorize",
    "AuthorizationDWK.Close",
    "AuthorizationDWK.ExternalForm as string",
    "AuthorizationDWK.Info as AuthorizationItemSetDWK",
    "AuthorizationDWK.Available as boolean",
    "AuthorizationDWK.NewAuthorization(rights as AuthorizationItemSetDWK, flags as integer) as Boolean",
    "AuthorizationDWK.SimpleNewAuthorization as Boolean",
    "AuthorizationDWK.NewAuthorizationFromExternalForm(s as string) as Boolean",
    "AuthorizationDWK.CloseStream",
    "AuthorizationDWK.WriteStream(s as string) as integer",
    "AuthorizationDWK.ReadStream(count as integer) as string",
    "AuthorizationDWK.EOFStream as boolean",
    "AuthorizationDWK.FlushStream",
    "AuthorizationDWK.Wait as integer",
    "AuthorizationDWK.MakeStreamAsyncron",
    "AuthorizationDWK.Execute(toolpath as string, parameters() as string)",
    "AuthorizationDWK.Execute(toolpath as string, parameters() as string, openstream as boolean)",
};

// The framework's three plug-ins, then our two bundles. The plug-in vendor's
// two outside packages are not part of this system and are not loaded; no
// code of the launcher calls their classes.
constexpr std::array<char const*, 5> kLoadList = {
    "Crypto.kpx:0", "InternetEncodings.kpx:0", "Shell.kpx:0", "Zarvel.kpx:2", "Vostrel.kpx:13",
};

}

char const* EntrypointKey(int entry)
{
    // An index outside 0 to kEntrypointCount - 1, such as -1 or kEntrypointCount itself, gives the
    // empty string instead of reading past the array.
    return entry >= 0 && entry < kEntrypointCount ? kKeys[static_cast<size_t>(entry)] : "";
}

void LoadPluginsAndEntrypoints()
{
    // Every part is loaded before the first lookup, so each key is searched for with the whole
    // load list in place.
    for (char const* part : kLoadList)
        fw::RuntimeLoadPlugin(fw::String(part));
    // The table is published before it is filled. Each word written is the looked-up address, cast
    // through uintptr_t to 32 bits. A null address leaves 0, which Trampoline and Exit treat as
    // missing.
    gPluginEntrypoints = fw::RuntimeAllocatePluginEntrypointsTable(kEntrypointCount);
    for (int i = 0; i < kEntrypointCount; ++i)
        gPluginEntrypoints[i] = static_cast<uint32_t>(
            reinterpret_cast<uintptr_t>(fw::RuntimeLookupPluginEntrypoint(fw::String(kKeys[static_cast<size_t>(i)]))));
}

void RaiseMissingEntrypoint(int entry)
{
    auto e = fw::New<fw::UnsupportedOperationException>();
    // For example, an empty kShell_Poll entry raises with the message "plug-in entry point not
    // found: Shell.Poll".
    e->setMessage(fw::String(std::string("plug-in entry point not found: ") + EntrypointKey(entry)));
    fw::Raise(e);
}

}
