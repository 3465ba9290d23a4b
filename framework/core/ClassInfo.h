#pragma once

// What the framework knows of a class: its name, its base, its properties
// (name, declared type, accessors) and its events in index order. Property
// streams and event bindings work from this, so a class's declared types and
// event order are part of its contract.

#include "Value.h"

#include <functional>
#include <string>
#include <vector>

namespace fw {

enum class PropertyType { Integer, Boolean, String, Color, Double, Object };

struct PropertyInfo {
    std::string name;
    PropertyType type;
    std::function<Value(Object const&)> get;
    std::function<void(Object&, Value const&)> set;
};

struct EventInfo {
    std::string name;
    std::string signature; // the parameter list, sender first: "( Timer )"
};

class ClassInfo {
public:
    ClassInfo(std::string name, ClassInfo const* parent,
              std::vector<PropertyInfo> properties = {},
              std::vector<EventInfo> events = {});

    std::string const& name() const { return name_; }
    ClassInfo const* parent() const { return parent_; }
    bool isA(ClassInfo const& other) const;

    // Looks through this class and its bases; names match without regard to
    // letter case.
    PropertyInfo const* findProperty(std::string_view name) const;

    // Events are numbered across the hierarchy, the base's first.
    int eventCount() const;
    EventInfo const* event(int index) const;

private:
    std::string name_;
    ClassInfo const* parent_;
    std::vector<PropertyInfo> properties_;
    std::vector<EventInfo> events_;
};

// Accessor-based property declarations for framework classes.
template<class C, class T>
PropertyInfo MakeProperty(char const* name, PropertyType type, T (C::*get)() const, void (C::*set)(T))
{
    return PropertyInfo{
        name, type,
        [get](Object const& o) -> Value { return Value((static_cast<C const&>(o).*get)()); },
        [set](Object& o, Value const& v) { (static_cast<C&>(o).*set)(std::get<T>(v)); }};
}

template<class C>
PropertyInfo MakeProperty(char const* name, PropertyType type, String (C::*get)() const, void (C::*set)(String const&))
{
    return PropertyInfo{
        name, type,
        [get](Object const& o) -> Value { return Value((static_cast<C const&>(o).*get)()); },
        [set](Object& o, Value const& v) { (static_cast<C&>(o).*set)(std::get<String>(v)); }};
}

// A plain stored property without side effects.
template<class C, class T>
PropertyInfo MakeField(char const* name, PropertyType type, T C::*field)
{
    return PropertyInfo{
        name, type,
        [field](Object const& o) -> Value { return Value(static_cast<C const&>(o).*field); },
        [field](Object& o, Value const& v) { static_cast<C&>(o).*field = std::get<T>(v); }};
}

}
