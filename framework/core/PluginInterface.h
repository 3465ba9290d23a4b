/*
 * The framework's plug-in interface: what a plug-in bundle and its host share.
 *
 * Everything here is plain C with fixed 32-bit words, because the records are
 * read word by word across the boundary. The layouts hold on 32-bit x86, the
 * only target the framework supports; the static assertions below keep them
 * honest.
 */
#ifndef FRAMEWORK_PLUGININTERFACE_H
#define FRAMEWORK_PLUGININTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version of the plug-in interface; stands in word 0 of every class record. */
#define kPluginInterfaceVersion 9

/* Text encodings of host strings. */
#define kEncodingUTF8 0x08000100u
#define kEncodingASCII 0x0600u
#define kEncodingUTF16 0x0100u
#define kEncodingUTF32 0x0C000100u
#define kEncodingBytes 0xFFFFu

/* A property whose getter or setter word holds this has no accessor function:
 * the host reads and writes the field itself. */
#define kPluginNoAccessor ((void*)(intptr_t)-1)

/* The host's reference-counted string. Bundles read only `buffer` and `length`;
 * the text starts one byte after `buffer` and is followed by a NUL byte. */
typedef struct HostString {
    int32_t refCount;
    char* buffer;
    int32_t reserved2;
    int32_t length;
    uint32_t encoding;
    int32_t reserved5;
} HostString;

/* Any object of the host, plug-in objects included. Opaque to bundles. */
typedef struct HostObjectOpaque* HostObject;

typedef void* (*HostFunctionResolver)(const char* serviceName);

typedef struct PluginPropertyRecord {
    const char* group;
    const char* name;
    const char* type;
    uint32_t flags;
    void* getter;
    void* setter;
    uint32_t fieldOffset;
    uint32_t reserved[3];
} PluginPropertyRecord;

typedef struct PluginMethodRecord {
    void* function;
    void* setter;
    const char* declaration;
    uint32_t flags;
} PluginMethodRecord;

typedef struct PluginConstantRecord {
    const char* declaration;
    uint32_t reserved[2];
} PluginConstantRecord;

typedef void (*PluginObjectFunction)(HostObject);

typedef struct PluginClassRecord {
    uint32_t version;
    const char* name;
    const char* superName;
    uint32_t dataSize;
    uint32_t dataOffset; /* written by the host at registration */
    PluginObjectFunction constructor;
    PluginObjectFunction destructor;
    PluginPropertyRecord* properties;
    uint32_t propertyCount;
    PluginMethodRecord* methods;
    uint32_t methodCount;
    uint32_t reserved1[7];
    PluginConstantRecord* constants;
    uint32_t constantCount;
    uint32_t flags;
    uint32_t reserved2[2];
    PluginMethodRecord* sharedMethods;
    uint32_t sharedMethodCount;
} PluginClassRecord;

/* Size of the host's header in front of a plug-in object's instance data. */
#define kPluginObjectHeaderSize 24

/* The one function every bundle exports. */
typedef void (*PluginMainFunction)(HostFunctionResolver resolver);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && defined(__i386__)
static_assert(sizeof(HostString) == 24, "HostString is six words");
static_assert(sizeof(PluginPropertyRecord) == 40, "property record is 10 words");
static_assert(sizeof(PluginMethodRecord) == 16, "method record is 4 words");
static_assert(sizeof(PluginConstantRecord) == 12, "constant record is 3 words");
static_assert(sizeof(PluginClassRecord) == 100, "class record is 25 words");
#endif

#endif
