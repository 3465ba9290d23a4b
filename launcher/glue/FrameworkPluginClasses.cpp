/*
 * Wraps the framework's Shell and MD5Digest plug-in classes and the MD5 and EncodeBase64
 * functions. Each method forwards to its entry through the glue templates, passing the object as
 * the first argument. DeclareFrameworkPluginClasses makes each new object run its __init entry
 * right after construction.
 */
#include "FrameworkPluginClasses.h"

namespace tarnholt {

using namespace glue;

void DeclareFrameworkPluginClasses()
{
    Declare<MD5Digest>("MD5Digest", [](MD5Digest* o) { o->__init(); });
    Declare<Shell>("Shell", [](Shell* o) { o->__init(); });
}

// Shell

fw::Ref<Shell> Shell::New() { return NewOf<Shell>("Shell"); }
void Shell::__init() { Void<kShell_init>(this); }
// Runs the Shell destructor entry at last release; it is skipped when that entry is zero and never
// throws out. MD5Digest has no such override.
void Shell::finalize() noexcept { Exit<kShell_exit>(this); }
void Shell::Execute(fw::String const& command) { Void<kShell_Execute>(this, command); }

void Shell::Execute(fw::String const& command, fw::String const& parameters)
{
    Void<kShell_Execute_parameters>(this, command, parameters);
}

fw::String Shell::ReadAll() { return Str<kShell_ReadAll>(this); }
void Shell::Write(fw::String const& s) { Void<kShell_Write>(this, s); }
void Shell::WriteLine(fw::String const& s) { Void<kShell_WriteLine>(this, s); }
void Shell::Close() { Void<kShell_Close>(this); }
void Shell::Poll() { Void<kShell_Poll>(this); }
// Read through the Result getter entry; any exception the plug-in raised is thrown only after the
// value comes back.
int32_t Shell::Result() { return Int<kShell_Result_Get>(this); }
void Shell::setMode(int32_t mode) { Void<kShell_Mode_Set>(this, mode); }
// Only the low bit of the plug-in's returned word decides the result.
bool Shell::Canonical() { return Bool<kShell_Canonical_Get>(this); }
void Shell::setCanonical(bool canonical) { Void<kShell_Canonical_Set>(this, canonical); }

// MD5Digest

fw::Ref<MD5Digest> MD5Digest::New() { return NewOf<MD5Digest>("MD5Digest"); }
void MD5Digest::__init() { Void<kMD5Digest_init>(this); }
void MD5Digest::Process(fw::String const& data) { Void<kMD5Digest_Process>(this, data); }
void MD5Digest::Clear() { Void<kMD5Digest_Clear>(this); }
fw::String MD5Digest::Value() { return Str<kMD5Digest_Value_Get>(this); }

// Global functions

fw::String MD5(fw::String const& data) { return Str<kMD5>(data); }
fw::String EncodeBase64(fw::String const& data, int32_t lineWrap) { return Str<kEncodeBase64>(data, lineWrap); }

}
