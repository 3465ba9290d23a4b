#pragma once

// MenuBar1: the application's menu bar, a File menu with the quit item and an
// Edit menu with the usual editing items. The launcher attaches no action of
// its own to any item: the quit item quits through the framework.

#include "Menus.h"

namespace tarnholt {

class MenuBar1 : public fw::MenuBar {
public:
    fw::ClassInfo const& classInfo() const override { return Class(); }
    static fw::ClassInfo const& Class();

    virtual void Constructor();
    virtual void Untitled0(); // the File menu
    virtual void Untitled1(); // the Edit menu
};

// The one instance, built on first use.
fw::Ref<MenuBar1> MenuBar1Instance();
// After the event loop: empties the global reference and releases the bar.
void ReleaseMenuBar1();

}
