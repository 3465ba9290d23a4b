/*
 * Calls the handler through a locked receiver, dropping args[0] unless the sender is passed.
 */
#include "Delegate.h"

namespace fw {

void Delegate::invoke(std::span<Value const> args) const
{
    Ref<Object> receiver = receiver_.lock();
    if (!receiver)
        RaiseNilObject();
    invoker_(*receiver, passSender_ ? args : args.subspan(args.empty() ? 0 : 1));
}

}
