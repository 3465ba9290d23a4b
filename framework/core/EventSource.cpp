/*
 * Stores one delegate per event index and calls it when the event is raised; binding checks the
 * index and signature against the object's ClassInfo, so a handler attaches only to an event the
 * class declares.
 */
#include "EventSource.h"

namespace fw {

ClassInfo const& EventSource::Class()
{
    static ClassInfo const info("EventSource", &Object::Class());
    return info;
}

void EventSource::addEventHandler(int index, Delegate delegate)
{
    EventInfo const* event = classInfo().event(index);
    if (!event || event->signature != delegate.signature()) {
        auto e = New<UnsupportedOperationException>();
        e->setMessage(String("no event " + std::to_string(index) + " with signature " + delegate.signature() +
                             " in class " + classInfo().name()));
        Raise(e);
    }
    // The list grows only up to the highest bound index; unbound slots hold empty delegates, which
    // hasEventHandler treats as absent.
    if (handlers_.size() <= static_cast<size_t>(index))
        handlers_.resize(static_cast<size_t>(index) + 1);
    handlers_[static_cast<size_t>(index)] = std::move(delegate);
}

bool EventSource::hasEventHandler(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < handlers_.size() && handlers_[static_cast<size_t>(index)];
}

bool EventSource::raiseEvent(int index, std::vector<Value> args)
{
    if (!hasEventHandler(index))
        return false;
    // Keep this object and the handler alive while the handler runs, even if
    // it drops the last other reference to us.
    Ref<Object> self(this);
    // A copy, so rebinding the event inside the handler cannot destroy the delegate that is
    // running.
    Delegate handler = handlers_[static_cast<size_t>(index)];
    args.insert(args.begin(), Value(self));
    handler.invoke(args);
    return true;
}

void RuntimeAddEventHandler(EventSource* control, int eventIndex, void*, Delegate delegate)
{
    NonNil(control).addEventHandler(eventIndex, std::move(delegate));
}

}
