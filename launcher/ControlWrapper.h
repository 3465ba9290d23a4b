#pragma once

// A non-visual control made for one window: the framework class plus the
// control's index and its owning window.

#include "Object.h"
#include "Window.h"

#include <cstdint>

namespace tarnholt {

template<class Base>
class ControlWrapper : public Base {
public:
    void Constructor() { Base::Constructor(); }

    void _SetWindow(fw::Window* w) { ownerWindow_ = fw::WeakRef<fw::Window>(w); }
    fw::Ref<fw::Window> Window() const { return ownerWindow_.lock(); }
    int32_t _Index() const { return index_; }
    void _SetIndex(int32_t i) { index_ = i; }

private:
    int32_t index_ = INT32_MIN; // not a member of a control array
    fw::WeakRef<fw::Window> ownerWindow_;
};

}
