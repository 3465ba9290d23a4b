/*
 * Declares the launcher's classes for the three authorization plug-in classes, with their property
 * fields laid out at fixed offsets in each object's instance data.
 */
#pragma once

// The launcher's classes for the authorization plug-in's three classes.

#include "PluginGlue.h"
#include "PluginObject.h"
#include "StringArray.h"

namespace tarnholt {

class AuthorizationItemDWK : public fw::PluginObject {
public:
    // Twelve bytes hold the three 4-byte fields at offsets 0, 4 and 8: Name, Value and Flags.
    static constexpr uint32_t kDataSize = 12;
    static fw::Ref<AuthorizationItemDWK> New();

    TARNHOLT_STRING_FIELD(Name, 0)
    TARNHOLT_STRING_FIELD(Value, 4)
    TARNHOLT_INT_FIELD(Flags, 8)

protected:
    // Calls the item's destructor entry at last release.
    void finalize() noexcept override;
};

class AuthorizationItemSetDWK : public fw::PluginObject {
public:
    // Eight bytes; only the word at offset 4 is exposed, as Count.
    static constexpr uint32_t kDataSize = 8;
    static fw::Ref<AuthorizationItemSetDWK> New();

    virtual fw::Ref<AuthorizationItemDWK> Item(int32_t index);
    virtual void Append(AuthorizationItemDWK* item);
    virtual void Remove(int32_t index);
    // The setter entry of Item, replacing the item at index.
    virtual void setItem(int32_t index, AuthorizationItemDWK* item);

    TARNHOLT_INT_FIELD(Count, 4)

protected:
    void finalize() noexcept override;
};

class AuthorizationDWK : public fw::PluginObject {
public:
    // 48 bytes cover the last field, KeepRights, which is one byte at offset 45.
    static constexpr uint32_t kDataSize = 48;
    static fw::Ref<AuthorizationDWK> New();

    // The reference outrights held is handed to the plug-in, and outrights is then overwritten
    // with the set the plug-in stores back.
    virtual void Authorize(AuthorizationItemSetDWK* rights, int32_t flags, fw::Ref<AuthorizationItemSetDWK>& outrights);
    virtual void Authorize(AuthorizationItemSetDWK* rights, int32_t flags);
    virtual void SimpleAuthorize();
    virtual void Close();
    virtual fw::String ExternalForm();
    virtual fw::Ref<AuthorizationItemSetDWK> Info();
    virtual bool Available();
    virtual bool NewAuthorization(AuthorizationItemSetDWK* rights, int32_t flags);
    virtual bool SimpleNewAuthorization();
    virtual bool NewAuthorizationFromExternalForm(fw::String const& s);
    virtual void CloseStream();
    virtual int32_t WriteStream(fw::String const& s);
    virtual fw::String ReadStream(int32_t count);
    virtual bool EOFStream();
    virtual void FlushStream();
    virtual int32_t Wait();
    virtual void MakeStreamAsyncron();
    virtual void Execute(fw::String const& toolpath, fw::StringArray* parameters);
    virtual void Execute(fw::String const& toolpath, fw::StringArray* parameters, bool openstream);

    // Each field sits 24 bytes into the object plus its offset: LastError, for instance, is read
    // at byte 28.
    TARNHOLT_INT_FIELD(Handle, 0)
    TARNHOLT_INT_FIELD(LastError, 4)
    TARNHOLT_BOOL_FIELD(Authorized, 8)
    TARNHOLT_STRING_FIELD(kAuthorizationRightExecute, 12)
    TARNHOLT_INT_FIELD(kAuthorizationFlagDefaults, 16)
    TARNHOLT_INT_FIELD(kAuthorizationFlagExtendRights, 20)
    TARNHOLT_INT_FIELD(kAuthorizationFlagInteractionAllowed, 24)
    TARNHOLT_INT_FIELD(kAuthorizationFlagPartialRights, 28)
    TARNHOLT_INT_FIELD(kAuthorizationFlagDestroyRights, 32)
    TARNHOLT_INT_FIELD(kAuthorizationFlagPreAuthorize, 36)
    TARNHOLT_INT_FIELD(StreamHandle, 40)
    TARNHOLT_BOOL_FIELD(Release, 44)
    TARNHOLT_BOOL_FIELD(KeepRights, 45)

    void __init();

protected:
    void finalize() noexcept override;
};

// Declares the three classes to the framework (before the plug-ins load).
void DeclareAuthorizationClasses();

}
