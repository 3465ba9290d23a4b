#pragma once

// The launcher's view of the framework's own plug-ins: the Shell class, the
// MD5Digest class and the two global functions MD5 and EncodeBase64.

#include "PluginGlue.h"
#include "PluginObject.h"

namespace tarnholt {

class Shell : public fw::PluginObject {
public:
    static constexpr uint32_t kDataSize = 0; // the bundle's record decides
    static fw::Ref<Shell> New();

    virtual void Execute(fw::String const& command);
    virtual void Execute(fw::String const& command, fw::String const& parameters);
    virtual fw::String ReadAll();
    virtual void Write(fw::String const& s);
    virtual void WriteLine(fw::String const& s);
    virtual void Close();
    virtual void Poll();

    int32_t Result();
    void setMode(int32_t mode);
    bool Canonical();
    void setCanonical(bool canonical);

    void __init();

protected:
    void finalize() noexcept override;
};

class MD5Digest : public fw::PluginObject {
public:
    static constexpr uint32_t kDataSize = 0;
    static fw::Ref<MD5Digest> New();

    virtual void Process(fw::String const& data);
    virtual void Clear();
    fw::String Value();

    void __init();
};

fw::String MD5(fw::String const& data);
fw::String EncodeBase64(fw::String const& data, int32_t lineWrap = 76);

// Declares Shell and MD5Digest to the framework (before the plug-ins load).
void DeclareFrameworkPluginClasses();

}
