/*
 * Holds, under one mutex, the bundle class records by exact name, the launcher declarations, the
 * entry-point map and the record of each live plug-in object. registerClass turns one record into
 * its keys. Lookups return either a raw pointer or a shared declaration that stays usable after
 * the lock is released.
 */
#include "PluginRegistry.h"

namespace fw {

PluginRegistry& PluginRegistry::instance()
{
    // Never destroyed: plug-in objects released during static destruction
    // still untrack themselves here.
    static PluginRegistry* registry = new PluginRegistry;
    return *registry;
}

void PluginRegistry::addEntrypoint(std::string key, void* function)
{
    // A null function claims no key, which leaves that key free for a later record.
    if (function)
        entrypoints_.emplace(std::move(key), function);
}

bool PluginRegistry::registerClass(PluginClassRecord* record)
{
    if (!record)
        return false;
    record->dataOffset = kPluginObjectHeaderSize;
    if (!record->name || !*record->name)
        return false;

    std::lock_guard lock(mutex_);
    std::string const name = record->name;
    // A duplicate name returns before any key is added, so the first record's entry points stand.
    if (!classes_.emplace(name, record).second)
        return false;

    // For class "Foo", the method declaration "Bar(x As Integer)" becomes "Foo.Bar(x As Integer)",
    // and its setter becomes "Foo.Bar(x As Integer).Set".
    std::string const prefix = name + ".";
    addEntrypoint(prefix + "__init", reinterpret_cast<void*>(record->constructor));
    addEntrypoint(prefix + "__exit", reinterpret_cast<void*>(record->destructor));
    auto addMethods = [&](PluginMethodRecord const* methods, uint32_t count) {
        for (uint32_t i = 0; methods && i < count; ++i) {
            PluginMethodRecord const& m = methods[i];
            if (!m.declaration)
                continue;
            addEntrypoint(prefix + m.declaration, m.function);
            if (m.setter)
                addEntrypoint(prefix + m.declaration + ".Set", m.setter);
        }
    };
    addMethods(record->methods, record->methodCount);
    // Shared methods go in after instance methods, so an instance method with the same declaration
    // keeps the key.
    addMethods(record->sharedMethods, record->sharedMethodCount);
    for (uint32_t i = 0; record->properties && i < record->propertyCount; ++i) {
        PluginPropertyRecord const& p = record->properties[i];
        if (!p.name)
            continue;
        if (IsAccessorFunction(p.getter))
            addEntrypoint(prefix + p.name + ".Get", p.getter);
        if (IsAccessorFunction(p.setter))
            addEntrypoint(prefix + p.name + ".Set", p.setter);
    }
    return true;
}

bool PluginRegistry::registerGlobalMethod(PluginMethodRecord* method)
{
    if (!method || !method->declaration || !*method->declaration || !method->function)
        return false;
    std::lock_guard lock(mutex_);
    // Unlike class keys, a key that is already taken is reported as false; this key has no class
    // prefix.
    return entrypoints_.emplace(method->declaration, method->function).second;
}

void PluginRegistry::declare(PluginClassDeclaration declaration)
{
    std::lock_guard lock(mutex_);
    std::string name = declaration.name;
    // Assignment replaces an earlier declaration, while a shared_ptr already returned by
    // findDeclaration keeps the old one alive.
    declarations_[std::move(name)] = std::make_shared<PluginClassDeclaration const>(std::move(declaration));
}

PluginClassRecord* PluginRegistry::findClass(std::string_view name) const
{
    std::lock_guard lock(mutex_);
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second;
}

std::shared_ptr<PluginClassDeclaration const> PluginRegistry::findDeclaration(std::string_view name) const
{
    std::lock_guard lock(mutex_);
    auto it = declarations_.find(name);
    return it == declarations_.end() ? nullptr : it->second;
}

void* PluginRegistry::findEntrypoint(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    auto it = entrypoints_.find(key);
    return it == entrypoints_.end() ? nullptr : it->second;
}

void PluginRegistry::track(Object const* object, PluginClassRecord const* record)
{
    std::lock_guard lock(mutex_);
    // Assignment overwrites, so an address reused after untrack maps to its new record.
    instances_[object] = record;
}

void PluginRegistry::untrack(Object const* object)
{
    std::lock_guard lock(mutex_);
    instances_.erase(object);
}

PluginClassRecord const* PluginRegistry::classOf(Object const* object) const
{
    std::lock_guard lock(mutex_);
    auto it = instances_.find(object);
    return it == instances_.end() ? nullptr : it->second;
}

}
