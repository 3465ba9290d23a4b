#pragma once

// An object that raises events: its handlers are bound per instance, by the
// event's index in the class's event list.

#include "Delegate.h"

#include <vector>

namespace fw {

class EventSource : public Object {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    // Binds a handler; the delegate's signature must be the event's.
    void addEventHandler(int index, Delegate delegate);
    bool hasEventHandler(int index) const;

protected:
    // Calls the handler bound to the event, if any, with this object first.
    // Exceptions from the handler pass to the caller.
    bool raiseEvent(int index, std::vector<Value> args = {});

private:
    std::vector<Delegate> handlers_;
};

// The framework's binding call; `entry` is unused here and kept for the
// shape of the call.
void RuntimeAddEventHandler(EventSource* control, int eventIndex, void* entry, Delegate delegate);

}
