/*
 * Implements class metadata lookups by walking the parent chain: identity tests, case-insensitive
 * property search, and event numbering in which a base's events come before the class's own.
 */
#include "ClassInfo.h"

#include <strings.h>

namespace fw {

ClassInfo::ClassInfo(std::string name, ClassInfo const* parent, std::vector<PropertyInfo> properties,
                     std::vector<EventInfo> events)
    : name_(std::move(name))
    , parent_(parent)
    , properties_(std::move(properties))
    , events_(std::move(events))
{
}

bool ClassInfo::isA(ClassInfo const& other) const
{
    // Compares addresses, so each class needs exactly one ClassInfo instance.
    for (ClassInfo const* c = this; c; c = c->parent_)
        if (c == &other)
            return true;
    return false;
}

PropertyInfo const* ClassInfo::findProperty(std::string_view name) const
{
    // A class's own properties are searched before its base's, so a same-named subclass property
    // hides the base one.
    for (ClassInfo const* c = this; c; c = c->parent_)
        for (PropertyInfo const& p : c->properties_)
            if (p.name.size() == name.size() && strncasecmp(p.name.data(), name.data(), name.size()) == 0)
                return &p;
    return nullptr;
}

int ClassInfo::eventCount() const
{
    return static_cast<int>(events_.size()) + (parent_ ? parent_->eventCount() : 0);
}

EventInfo const* ClassInfo::event(int index) const
{
    // Example: a base with 2 events and a class with 1 makes index 2 the class's own first event;
    // a negative or too-large index gives null.
    int inherited = parent_ ? parent_->eventCount() : 0;
    if (index < inherited)
        return index >= 0 ? parent_->event(index) : nullptr;
    index -= inherited;
    return index < static_cast<int>(events_.size()) ? &events_[static_cast<size_t>(index)] : nullptr;
}

}
