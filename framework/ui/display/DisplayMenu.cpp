/*
 * Turns a menu bar into the toolkit's flat menu table: for each visible menu, a submenu item, its
 * entries, and an empty item that ends it, then one more empty item that ends the table. The
 * entries' callbacks carry raw MenuItem pointers, and their texts are raw char pointers, so items_
 * and texts_ keep both alive and in place as long as the table. Shortcut parses texts such as
 * "Cmd+Q".
 */
#include "DisplayMenu.h"

#include "EventLoop.h"

#include <FL/Enumerations.H>

#include <cctype>
#include <cstdlib>

namespace fw {

namespace {

void chosen(Fl_Widget*, void* data)
{
    // Delivered as an event of its own, not from inside the toolkit.
    Ref<MenuItem> item(static_cast<MenuItem*>(data));
    // The lambda's reference keeps the item alive until the posted event runs.
    EventLoop::instance().post([item] { item->choose(); });
}

// The toolkit draws "@" as the start of a symbol; "@@" is a plain one.
std::string plainText(std::string const& text)
{
    // Only "@" is doubled; "&" stays as the mnemonic mark.
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '@')
            out += '@';
    }
    return out;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}

DisplayMenu::DisplayMenu(MenuItem* bar)
{
    if (bar) {
        for (int32_t i = 0; i < bar->Count(); ++i) {
            Ref<MenuItem> menu = bar->Item(i);
            if (menu->Visible())
                addMenu(*menu);
        }
    }
    // The final terminator, which empty() counts on: a bar with no visible menu leaves a table of
    // size 1.
    table_.push_back(Fl_Menu_Item{});
}

void DisplayMenu::addMenu(MenuItem& menu)
{
    addEntry(menu, FL_SUBMENU);
    // Index of this menu's first entry: a "-" before any entry has nothing to mark and is dropped.
    size_t const first = table_.size();
    for (int32_t i = 0; i < menu.Count(); ++i) {
        Ref<MenuItem> entry = menu.Item(i);
        if (!entry->Visible())
            continue;
        if (entry->Text().str() == "-") {
            // The toolkit draws a divider below an entry, not as one.
            if (table_.size() > first)
                table_.back().flags |= FL_MENU_DIVIDER;
            continue;
        }
        // An entry that has items of its own is added as one dimmed entry, not expanded into a
        // nested submenu.
        bool const acts = entry->Count() == 0 &&
            (dynamic_cast<QuitMenuItem*>(entry.get()) || entry->hasEventHandler(MenuItem::ActionEvent));
        // An entry with nothing to do for it (the Edit entries, with no text
        // field to act on) is shown dimmed.
        addEntry(*entry, acts ? 0 : FL_MENU_INACTIVE);
    }
    table_.push_back(Fl_Menu_Item{});
}

void DisplayMenu::addEntry(MenuItem& entry, int flags)
{
    // Keeps the entry alive for as long as user_data_ points at it.
    items_.emplace_back(&entry);
    Fl_Menu_Item item{};
    item.text = keep(plainText(entry.Text().str()));
    // Submenu headers get no shortcut and no callback.
    if (!(flags & FL_SUBMENU)) {
        item.shortcut_ = Shortcut(entry.KeyboardShortcut().str());
        item.callback_ = chosen;
        item.user_data_ = &entry;
    }
    item.flags = flags;
    table_.push_back(item);
}

char const* DisplayMenu::keep(std::string const& text)
{
    // A deque leaves earlier strings in place on push_back, so pointers already in the table stay
    // valid.
    texts_.push_back(text);
    return texts_.back().c_str();
}

int DisplayMenu::Shortcut(std::string const& text)
{
    if (text.empty())
        return 0;
    int modifiers = 0;
    std::string rest = text;
    // Splits off modifiers while a character follows the "+": "Ctrl++" takes "ctrl", leaves "+",
    // and stops, so "+" is the key. An unknown modifier makes the whole text 0.
    for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
        std::string const name = lower(rest.substr(0, plus));
        if (name == "cmd" || name == "command")
            modifiers |= FL_COMMAND;
        else if (name == "ctrl" || name == "control")
            modifiers |= FL_CTRL;
        else if (name == "shift")
            modifiers |= FL_SHIFT;
        else if (name == "alt" || name == "option")
            modifiers |= FL_ALT;
        else
            return 0;
        rest = rest.substr(plus + 1);
    }
    // A single printable key, lowercased: "Cmd+Q" gives FL_COMMAND | 'q'.
    if (rest.size() == 1 && std::isgraph(static_cast<unsigned char>(rest[0])))
        return modifiers | std::tolower(static_cast<unsigned char>(rest[0]));
    std::string const key = lower(rest);
    // Function keys F1 to F12 only: "F5" gives FL_F + 5, and "F13" falls through to 0, as does any
    // other key name.
    if (key.size() >= 2 && key[0] == 'f' && std::isdigit(static_cast<unsigned char>(key[1]))) {
        int const n = std::atoi(key.c_str() + 1);
        if (n >= 1 && n <= 12)
            return modifiers | (FL_F + n);
    }
    return 0;
}

}
