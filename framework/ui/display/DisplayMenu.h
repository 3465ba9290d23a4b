#pragma once

// The framework's menu bar as the toolkit's menu table: one submenu per menu,
// the texts with their "&" marks (the toolkit underlines the letter and
// makes Alt with it open the menu), "-" entries as dividers, and shortcut
// texts such as "Cmd+Q" as the platform's own (Ctrl+Q here). Choosing an
// entry chooses the framework's item from the event loop.

#include "Menus.h"

#include <FL/Fl_Menu_Item.H>

#include <deque>
#include <string>
#include <vector>

namespace fw {

class DisplayMenu {
public:
    explicit DisplayMenu(MenuItem* bar);
    DisplayMenu(DisplayMenu const&) = delete;
    DisplayMenu& operator=(DisplayMenu const&) = delete;

    bool empty() const { return table_.size() <= 1; }
    // The table for Fl_Menu_::menu(); it lives as long as this object.
    Fl_Menu_Item const* table() const { return table_.data(); }

    // "Cmd+Q" as the toolkit's shortcut; 0 when there is none.
    static int Shortcut(std::string const& text);

private:
    void addMenu(MenuItem& menu);
    void addEntry(MenuItem& entry, int flags);
    char const* keep(std::string const& text);

    std::vector<Fl_Menu_Item> table_;
    std::deque<std::string> texts_;
    std::vector<Ref<MenuItem>> items_;
};

}
