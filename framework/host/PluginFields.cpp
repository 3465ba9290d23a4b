/*
 * Reads and writes plug-in instance fields at a byte offset from the object's start, using memcpy
 * so no alignment is needed. The String and object setters keep reference counts balanced by
 * retaining the new value, storing it, and then releasing the old one.
 */
#include "PluginFields.h"

#include "Exceptions.h"

#include <cstring>

namespace fw {

namespace {

// memcpy: the plug-in chooses the layout, and a field need not be aligned.
template<class T>
T load(Object* object, int32_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<char const*>(&NonNil(object)) + offset, sizeof value);
    return value;
}

template<class T>
void store(Object* object, int32_t offset, T value)
{
    std::memcpy(reinterpret_cast<char*>(&NonNil(object)) + offset, &value, sizeof value);
}

}

int32_t intGetter(Object* object, int32_t offset) { return load<int32_t>(object, offset); }

// Any nonzero byte reads as true, though the setter only ever writes 0 or 1.
bool boolGetter(Object* object, int32_t offset) { return load<uint8_t>(object, offset) != 0; }

String stringGetter(Object* object, int32_t offset) { return String::Borrow(load<HostString*>(object, offset)); }

Ref<Object> objGetter(Object* object, int32_t offset) { return Ref<Object>(load<Object*>(object, offset)); }

void intSetter(Object* object, int32_t offset, int32_t value) { store(object, offset, value); }

void boolSetter(Object* object, int32_t offset, bool value) { store<uint8_t>(object, offset, value ? 1 : 0); }

void stringSetter(Object* object, int32_t offset, String const& value)
{
    HostString* old = load<HostString*>(object, offset);
    // Retain first: the new value may be the old one.
    RetainHostString(value.get());
    store(object, offset, value.get());
    ReleaseHostString(old);
}

void objSetter(Object* object, int32_t offset, Object* value)
{
    Object* old = load<Object*>(object, offset);
    if (value)
        value->retain();
    store(object, offset, value);
    // Setting a field to the object it already holds retains it and then releases it, so its count
    // is unchanged rather than freed part way through.
    if (old)
        old->release();
}

}
