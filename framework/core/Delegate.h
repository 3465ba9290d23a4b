#pragma once

// A delegate joins a handler method to its receiver. It holds the receiver
// weakly: a control's binding must not keep its window alive, and an event
// that arrives after the window is gone raises NilObjectException instead of
// calling into a dead object.

#include "Exceptions.h"
#include "Value.h"

#include <functional>
#include <span>
#include <string>
#include <type_traits>

namespace fw {

class Delegate {
public:
    using Invoker = std::function<void(Object& receiver, std::span<Value const> args)>;

    Delegate() = default;
    Delegate(Object* receiver, std::string signature, Invoker invoker, bool passSender = true)
        : receiver_(receiver), signature_(std::move(signature)), invoker_(std::move(invoker)), passSender_(passSender)
    {
    }

    explicit operator bool() const { return static_cast<bool>(invoker_); }
    std::string const& signature() const { return signature_; }

    // args[0] is the object that raised the event.
    void invoke(std::span<Value const> args) const;

private:
    WeakRef<Object> receiver_;
    std::string signature_;
    Invoker invoker_;
    bool passSender_ = true;
};

namespace detail {

template<class T>
struct ArgFrom {
    static T get(Value const& v)
    {
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_pointer_v<U>) {
            using Obj = std::remove_pointer_t<U>;
            auto const* r = std::get_if<Ref<Object>>(&v);
            if (!r || !*r)
                return nullptr;
            auto* p = dynamic_cast<Obj*>(r->get());
            if (!p)
                Raise(New<IllegalCastException>());
            return p;
        } else {
            return std::get<U>(v);
        }
    }
};

template<class W, class... Args, size_t... I>
void Call(W& w, void (W::*m)(Args...), [[maybe_unused]] std::span<Value const> args, std::index_sequence<I...>)
{
    (w.*m)(ArgFrom<Args>::get(args[I])...);
}

}

// A delegate of a window's (or any object's) handler method. The handler gets
// the raising object first, then the event's arguments; the signature text is
// the event's parameter list and must match the event it is bound to.
template<class W, class... Args>
Delegate RuntimeCreateDelegate(W* receiver, void (W::*method)(Args...), std::string signature)
{
    return Delegate(receiver, std::move(signature), [method](Object& r, std::span<Value const> args) {
        if (args.size() < sizeof...(Args))
            Raise(New<IllegalCastException>());
        detail::Call(static_cast<W&>(r), method, args, std::index_sequence_for<Args...>{});
    });
}

// A class's own handler of one of its events: receives only the event's
// arguments, not the raising object (which is the receiver itself).
template<class W, class... Args>
Delegate RuntimeCreateEventImplementation(W* receiver, void (W::*method)(Args...), std::string signature)
{
    return Delegate(receiver, std::move(signature), [method](Object& r, std::span<Value const> args) {
        if (args.size() < sizeof...(Args))
            Raise(New<IllegalCastException>());
        detail::Call(static_cast<W&>(r), method, args, std::index_sequence_for<Args...>{});
    }, false);
}

}
