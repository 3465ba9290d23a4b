/*
 * Gives each exception class its ClassInfo under RuntimeException, wraps exception objects in
 * fw::Exception for C++ throw, and keeps one pending-exception slot that SetPendingException fills
 * and ThrowPendingException empties and raises.
 */
#include "Exceptions.h"

namespace fw {

ClassInfo const& RuntimeException::Class()
{
    static ClassInfo const info("RuntimeException", &Object::Class(),
        {MakeProperty("Message", PropertyType::String, &RuntimeException::Message, &RuntimeException::setMessage),
         MakeProperty("ErrorNumber", PropertyType::Integer, &RuntimeException::ErrorNumber,
                      &RuntimeException::setErrorNumber)});
    return info;
}

ClassInfo const& NilObjectException::Class()
{
    static ClassInfo const info("NilObjectException", &RuntimeException::Class());
    return info;
}

ClassInfo const& IOException::Class()
{
    static ClassInfo const info("IOException", &RuntimeException::Class());
    return info;
}

ClassInfo const& IllegalCastException::Class()
{
    static ClassInfo const info("IllegalCastException", &RuntimeException::Class());
    return info;
}

ClassInfo const& UnsupportedOperationException::Class()
{
    static ClassInfo const info("UnsupportedOperationException", &RuntimeException::Class());
    return info;
}

Exception::Exception(Ref<RuntimeException> e)
    : object_(std::move(e))
{
    // The what() text is the class name, plus ": " and the message when there is one, as in
    // "IOException: disk full".
    what_ = object_->classInfo().name();
    if (!object_->Message().empty())
        what_ += ": " + object_->Message().str();
}

void Raise(Ref<RuntimeException> e)
{
    // Thrown by value; a catcher reaches the exception object through ref() or object().
    throw Exception(std::move(e));
}

void RaiseNilObject(std::string_view message)
{
    auto e = New<NilObjectException>();
    e->setMessage(String(message));
    Raise(e);
}

void RaiseIOException(int32_t errorNumber, std::string_view message)
{
    auto e = New<IOException>();
    // The error number and message are set before the throw, so a catcher sees both.
    e->setErrorNumber(errorNumber);
    e->setMessage(String(message));
    Raise(e);
}

namespace {
Ref<RuntimeException>& pending()
{
    static Ref<RuntimeException> e;
    return e;
}
}

void SetPendingException(Ref<RuntimeException> e)
{
    // The first raise wins: a plug-in that goes on after raising must not
    // replace the exception the caller is about to meet.
    if (!pending())
        pending() = std::move(e);
}

void ThrowPendingException()
{
    // exchange empties the slot before raising, so a later call finds nothing and the next
    // SetPendingException can store again.
    if (auto e = std::exchange(pending(), nullptr))
        Raise(std::move(e));
}

}
