// Crypto.kpx: MD5 of a string at once, and MD5Digest for data that comes in
// pieces. Digests are the 16 raw bytes, marked as bytes.

// MD5Digest keeps its running state inside the object, which has no
// destructor to free an EVP context; the plain MD5_CTX calls allow that.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/md5.h>

#include "FrameworkPlugin.h"

using plugin_frame::ClassRecord;
using plugin_frame::Function;
using framework_plugin::InstanceData;

namespace {

HostString* digestString(unsigned char const* digest)
{
    return BuildHostString(digest, MD5_DIGEST_LENGTH, kEncodingBytes);
}

HostString* md5(HostString* data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(HostStringText(data), static_cast<size_t>(HostStringLength(data)), digest, &length, EVP_md5(),
                    nullptr))
        return nullptr;
    return digestString(digest);
}

extern PluginClassRecord md5DigestClass;

MD5_CTX* context(HostObject self) { return InstanceData<MD5_CTX>(self, md5DigestClass); }

void md5DigestInit(HostObject self)
{
    if (MD5_CTX* c = context(self))
        MD5_Init(c);
}

void md5DigestProcess(HostObject self, HostString* data)
{
    if (MD5_CTX* c = context(self))
        MD5_Update(c, HostStringText(data), static_cast<size_t>(HostStringLength(data)));
}

void md5DigestClear(HostObject self) { md5DigestInit(self); }

// Finishes a copy, so the digest can be read and processing go on.
HostString* md5DigestValue(HostObject self)
{
    MD5_CTX* c = context(self);
    if (!c)
        return nullptr;
    MD5_CTX finished = *c;
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5_Final(digest, &finished);
    return digestString(digest);
}

PluginMethodRecord md5Function = {Function(md5), nullptr, "MD5(data As String) As String", 0};

PluginMethodRecord md5DigestMethods[] = {
    {Function(md5DigestProcess), nullptr, "Process(data As String)", 0},
    {Function(md5DigestClear), nullptr, "Clear()", 0},
};

PluginPropertyRecord md5DigestProperties[] = {
    {"", "Value", "String", 0, Function(md5DigestValue), nullptr, 0, {}},
};

PluginClassRecord md5DigestClass = ClassRecord({.name = "MD5Digest",
                                                .dataSize = sizeof(MD5_CTX),
                                                .constructor = md5DigestInit,
                                                .properties = md5DigestProperties,
                                                .methods = md5DigestMethods});

}

extern "C" void RegisterBundleClasses()
{
    PluginRegisterMethod(&md5Function);
    PluginRegisterClass(&md5DigestClass);
}
