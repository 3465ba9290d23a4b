#pragma once

// The glue between the launcher's classes and the plug-in functions: it holds
// a reference on the object and on every string and object argument for the
// duration of the call, converts the arguments to their C slots (Booleans as
// 0 or 1, byref arguments as addresses), calls through the entry's
// trampoline, and takes over the one reference of a string or object result.
// An exception the plug-in raised through the host is thrown once the
// plug-in function has returned, after the glue has given back its
// references.

#include "EntrypointTable.h"
#include "Exceptions.h"
#include "Object.h"
#include "PluginFields.h"
#include "PluginInterface.h"
#include "PluginObject.h"
#include "Runtime.h"
#include "String.h"

#include <tuple>
#include <type_traits>

namespace tarnholt::glue {

inline HostObject Host(fw::Object const* o) { return reinterpret_cast<HostObject>(const_cast<fw::Object*>(o)); }
inline HostString* Host(fw::String const& s) { return s.get(); }
inline int32_t Host(bool b) { return b ? 1 : 0; }
inline int32_t Host(int32_t v) { return v; }
inline int32_t* Host(int32_t* byref) { return byref; }
inline HostObject* Host(HostObject* byref) { return byref; }

template<class A>
using CType = decltype(Host(std::declval<A>()));

// What the glue keeps alive while the call runs.
inline fw::Ref<fw::Object> Hold(fw::Object const* o) { return fw::Ref<fw::Object>(const_cast<fw::Object*>(o)); }
inline fw::String Hold(fw::String const& s) { return s; }
template<class A>
    requires std::is_arithmetic_v<A> ||
             (std::is_pointer_v<A> && !std::is_base_of_v<fw::Object, std::remove_cv_t<std::remove_pointer_t<A>>>)
inline int Hold(A) { return 0; }

template<int Entry, class R, class... A>
R Raw(A const&... args)
{
    [[maybe_unused]] auto held = std::make_tuple(Hold(args)...);
    return Trampoline<Entry, R, CType<A>...>(Host(args)...);
}

template<int Entry, class... A>
void Void(A const&... args)
{
    Raw<Entry, void>(args...);
    fw::ThrowPendingException();
}

template<int Entry, class... A>
int32_t Int(A const&... args)
{
    int32_t r = Raw<Entry, int32_t>(args...);
    fw::ThrowPendingException();
    return r;
}

template<int Entry, class... A>
bool Bool(A const&... args)
{
    uint32_t r = Raw<Entry, uint32_t>(args...);
    fw::ThrowPendingException();
    return (r & 1) != 0;
}

template<int Entry, class... A>
fw::String Str(A const&... args)
{
    fw::String r = fw::String::Adopt(Raw<Entry, HostString*>(args...));
    fw::ThrowPendingException();
    return r;
}

// A plug-in object result, typed as the launcher's class for it.
template<class T>
fw::Ref<T> AdoptObject(HostObject o)
{
    fw::Ref<fw::Object> r = fw::Ref<fw::Object>::Adopt(reinterpret_cast<fw::Object*>(o));
    if (!r)
        return nullptr;
    T* typed = dynamic_cast<T*>(r.get());
    if (!typed)
        fw::Raise(fw::New<fw::IllegalCastException>());
    return fw::Ref<T>(typed);
}

template<int Entry, class T, class... A>
fw::Ref<T> Obj(A const&... args)
{
    fw::Ref<T> r = AdoptObject<T>(Raw<Entry, HostObject>(args...));
    fw::ThrowPendingException();
    return r;
}

// A destructor call at the object's last release: skipped when the bundle
// never supplied one, and it must not throw out of the release.
template<int Entry>
void Exit(fw::Object* self) noexcept
{
    if (!gPluginEntrypoints || gPluginEntrypoints[Entry] == 0)
        return;
    try {
        Trampoline<Entry, void, HostObject>(Host(self));
    } catch (...) {
    }
}

// A new object of a plug-in class, as the launcher's class for it.
template<class T>
fw::Ref<T> NewOf(char const* className)
{
    fw::Ref<fw::PluginObject> o = fw::NewPluginObject(className);
    return fw::Ref<T>(fw::RuntimeCheckCast<T>(o.get()));
}

// Declares a plug-in class to the framework: its objects are made as the
// launcher's class T, and `init` (if any) runs right after construction.
template<class T>
void Declare(char const* className, void (*init)(T*))
{
    fw::DeclarePluginClass(fw::PluginClassDeclaration{
        className, T::kDataSize, [](void* memory) -> fw::PluginObject* { return new (memory) T; },
        [init](fw::PluginObject* o) {
            if (init)
                init(static_cast<T*>(o));
        }});
}

// Property fields live at object offset 24 plus the field's offset.
inline constexpr int32_t kData = kPluginObjectHeaderSize;

}

// A property of a launcher class: the field at its offset in the instance
// data, read and written in place (Integer 32 bits, Boolean one byte, String
// a counted reference).
#define TARNHOLT_INT_FIELD(Name, offset)                                                                               \
    int32_t Name() { return fw::intGetter(this, glue::kData + (offset)); }                                             \
    void set##Name(int32_t v) { fw::intSetter(this, glue::kData + (offset), v); }
#define TARNHOLT_BOOL_FIELD(Name, offset)                                                                              \
    bool Name() { return fw::boolGetter(this, glue::kData + (offset)); }                                               \
    void set##Name(bool v) { fw::boolSetter(this, glue::kData + (offset), v); }
#define TARNHOLT_STRING_FIELD(Name, offset)                                                                            \
    fw::String Name() { return fw::stringGetter(this, glue::kData + (offset)); }                                       \
    void set##Name(fw::String const& v) { fw::stringSetter(this, glue::kData + (offset), v); }
