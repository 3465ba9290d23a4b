#pragma once

// Start-up and the helpers every framework program uses.

#include "Exceptions.h"
#include "Object.h"

#include <functional>

namespace fw {

// Prepares the framework; call once, first.
void InitializeFramework();

// Finishes the framework's start-up: the callback creates the default window.
void RunFrameworkInitialization(std::function<void()> createDefaultWindow);

// Raises the application's Open event from the loop, runs the loop until the
// run is quit, closes the windows still open and returns the exit status.
int RunApplication();

// The framework's cast: nil stays nil, an object of another class raises
// IllegalCastException.
template<class T>
T* RuntimeCheckCast(Object* o)
{
    if (!o)
        return nullptr;
    auto* t = dynamic_cast<T*>(o);
    if (!t)
        Raise(New<IllegalCastException>());
    return t;
}

template<class T>
Ref<T> RuntimeCheckCast(Ref<Object> const& o) { return Ref<T>(RuntimeCheckCast<T>(o.get())); }

}
