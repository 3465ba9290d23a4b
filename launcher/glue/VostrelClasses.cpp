/*
 * Forwards the launcher's authorization classes to their plug-in entries through the glue: each
 * method passes itself first, Obj takes over returned objects and checks their class, and Exit
 * runs the destructor entries at last release. DeclareAuthorizationClasses gives only
 * AuthorizationDWK an __init entry at construction.
 */
#include "VostrelClasses.h"

namespace tarnholt {

using namespace glue;

void DeclareAuthorizationClasses()
{
    // A null init means no constructor entry runs for items and item sets; their objects start as
    // the framework constructs them.
    Declare<AuthorizationItemDWK>("AuthorizationItemDWK", nullptr);
    Declare<AuthorizationItemSetDWK>("AuthorizationItemSetDWK", nullptr);
    Declare<AuthorizationDWK>("AuthorizationDWK", [](AuthorizationDWK* o) { o->__init(); });
}

// AuthorizationItemDWK

fw::Ref<AuthorizationItemDWK> AuthorizationItemDWK::New() { return NewOf<AuthorizationItemDWK>("AuthorizationItemDWK"); }
void AuthorizationItemDWK::finalize() noexcept { Exit<kAuthorizationItemDWK_exit>(this); }

// AuthorizationItemSetDWK

fw::Ref<AuthorizationItemSetDWK> AuthorizationItemSetDWK::New()
{
    return NewOf<AuthorizationItemSetDWK>("AuthorizationItemSetDWK");
}

void AuthorizationItemSetDWK::finalize() noexcept { Exit<kAuthorizationItemSetDWK_exit>(this); }

fw::Ref<AuthorizationItemDWK> AuthorizationItemSetDWK::Item(int32_t index)
{
    // The plug-in's returned reference is taken over, not added to. A null result gives a null
    // Ref, and an object of another class raises IllegalCastException.
    return Obj<kAuthorizationItemSetDWK_Item, AuthorizationItemDWK>(this, index);
}

// Both this set and item are held by the glue until the plug-in function returns.
void AuthorizationItemSetDWK::Append(AuthorizationItemDWK* item) { Void<kAuthorizationItemSetDWK_Append>(this, item); }
void AuthorizationItemSetDWK::Remove(int32_t index) { Void<kAuthorizationItemSetDWK_Remove>(this, index); }

void AuthorizationItemSetDWK::setItem(int32_t index, AuthorizationItemDWK* item)
{
    Void<kAuthorizationItemSetDWK_Item_Set>(this, index, item);
}

// AuthorizationDWK

fw::Ref<AuthorizationDWK> AuthorizationDWK::New() { return NewOf<AuthorizationDWK>("AuthorizationDWK"); }
void AuthorizationDWK::__init() { Void<kAuthorizationDWK_init>(this); }
void AuthorizationDWK::finalize() noexcept { Exit<kAuthorizationDWK_exit>(this); }

void AuthorizationDWK::Authorize(AuthorizationItemSetDWK* rights, int32_t flags,
                                 fw::Ref<AuthorizationItemSetDWK>& outrights)
{
    // The caller's variable travels as the address of an object reference:
    // the plug-in gives back the reference it holds and stores a new one.
    HostObject slot = Host(outrights.leak());
    // Restore's destructor runs however the call ends, so outrights receives whatever slot then
    // holds. After a normal call that is the set the plug-in stored; if the trampoline raised
    // before the plug-in ran, it is the caller's own reference back.
    struct Restore {
        HostObject& slot;
        fw::Ref<AuthorizationItemSetDWK>& out;
        ~Restore() { out = AdoptObject<AuthorizationItemSetDWK>(slot); }
    } restore{slot, outrights};
    // &slot travels as a HostObject* byref argument, which the glue forwards unchanged and does
    // not hold.
    Raw<kAuthorizationDWK_AuthorizeOut, void>(this, rights, flags, &slot);
    fw::ThrowPendingException();
}

void AuthorizationDWK::Authorize(AuthorizationItemSetDWK* rights, int32_t flags)
{
    Void<kAuthorizationDWK_Authorize>(this, rights, flags);
}

void AuthorizationDWK::SimpleAuthorize() { Void<kAuthorizationDWK_SimpleAuthorize>(this); }
void AuthorizationDWK::Close() { Void<kAuthorizationDWK_Close>(this); }
fw::String AuthorizationDWK::ExternalForm() { return Str<kAuthorizationDWK_ExternalForm>(this); }

fw::Ref<AuthorizationItemSetDWK> AuthorizationDWK::Info()
{
    return Obj<kAuthorizationDWK_Info, AuthorizationItemSetDWK>(this);
}

// True when the returned word's low bit is set; the higher bits are ignored.
bool AuthorizationDWK::Available() { return Bool<kAuthorizationDWK_Available>(this); }

bool AuthorizationDWK::NewAuthorization(AuthorizationItemSetDWK* rights, int32_t flags)
{
    return Bool<kAuthorizationDWK_NewAuthorization>(this, rights, flags);
}

bool AuthorizationDWK::SimpleNewAuthorization() { return Bool<kAuthorizationDWK_SimpleNewAuthorization>(this); }

bool AuthorizationDWK::NewAuthorizationFromExternalForm(fw::String const& s)
{
    return Bool<kAuthorizationDWK_NewAuthorizationFromExternalForm>(this, s);
}

void AuthorizationDWK::CloseStream() { Void<kAuthorizationDWK_CloseStream>(this); }
// The count comes back as the plug-in's 32-bit result, and any exception it raised is thrown after
// that.
int32_t AuthorizationDWK::WriteStream(fw::String const& s) { return Int<kAuthorizationDWK_WriteStream>(this, s); }
fw::String AuthorizationDWK::ReadStream(int32_t count) { return Str<kAuthorizationDWK_ReadStream>(this, count); }
bool AuthorizationDWK::EOFStream() { return Bool<kAuthorizationDWK_EOFStream>(this); }
void AuthorizationDWK::FlushStream() { Void<kAuthorizationDWK_FlushStream>(this); }
int32_t AuthorizationDWK::Wait() { return Int<kAuthorizationDWK_Wait>(this); }
void AuthorizationDWK::MakeStreamAsyncron() { Void<kAuthorizationDWK_MakeStreamAsyncron>(this); }

void AuthorizationDWK::Execute(fw::String const& toolpath, fw::StringArray* parameters)
{
    Void<kAuthorizationDWK_Execute>(this, toolpath, parameters);
}

void AuthorizationDWK::Execute(fw::String const& toolpath, fw::StringArray* parameters, bool openstream)
{
    Void<kAuthorizationDWK_ExecuteOpenStream>(this, toolpath, parameters, openstream);
}

}
