#pragma once

// The framework's exceptions are objects (plug-ins create and raise them by
// class name) with a Message. C++ code carries them in fw::Exception.

#include "ClassInfo.h"
#include "Object.h"
#include "String.h"

#include <exception>
#include <string>

namespace fw {

class RuntimeException : public Object {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    String Message() const { return message_; }
    void setMessage(String const& m) { message_ = m; }
    int32_t ErrorNumber() const { return errorNumber_; }
    void setErrorNumber(int32_t n) { errorNumber_ = n; }

private:
    String message_;
    int32_t errorNumber_ = 0;
};

class NilObjectException : public RuntimeException {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();
};

class IOException : public RuntimeException {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();
};

class IllegalCastException : public RuntimeException {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();
};

class UnsupportedOperationException : public RuntimeException {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();
};

// What C++ throws and catches for a raised framework exception.
class Exception : public std::exception {
public:
    explicit Exception(Ref<RuntimeException> e);
    RuntimeException& object() const { return *object_; }
    Ref<RuntimeException> const& ref() const { return object_; }
    char const* what() const noexcept override { return what_.c_str(); }

private:
    Ref<RuntimeException> object_;
    std::string what_;
};

[[noreturn]] void Raise(Ref<RuntimeException> e);
[[noreturn]] void RaiseNilObject(std::string_view message = {});
[[noreturn]] void RaiseIOException(int32_t errorNumber, std::string_view message = {});

// Access through nil raises NilObjectException, as the framework does for a
// nil receiver.
template<class T>
T& NonNil(T* p)
{
    if (!p)
        RaiseNilObject();
    return *p;
}
template<class T>
T& NonNil(Ref<T> const& p) { return NonNil(p.get()); }

// An exception raised by a plug-in through the host waits here until the
// plug-in function returns to the launcher's glue.
void SetPendingException(Ref<RuntimeException> e);
void ThrowPendingException();

}
