/*
 * Builds the menu bar from a fixed list of entries and keeps its one instance in a function-local
 * static reference. Each entry is created, set up, and appended either to the bar or to the menu
 * found by its name, so a menu must be added before its items. Constructor builds the File menu,
 * then the Edit menu. The instance lives until ReleaseMenuBar1 empties the reference.
 */
#include "MenuBar1.h"

namespace tarnholt {

namespace {

fw::Ref<MenuBar1>& instance()
{
    // A function-local static, made empty on the first call and kept for the rest of the run.
    static fw::Ref<MenuBar1> bar;
    return bar;
}

// Builds one entry; a menu goes on the bar, an entry into its menu, looked
// up again by name. A separator ("-") keeps the default shortcut.
template<class Item>
void add(MenuBar1& bar, char const* name, char const* text, char const* shortcut, char const* menu)
{
    fw::Ref<Item> item = fw::New<Item>();
    item->Constructor();
    item->setName(name);
    item->setAutoEnable(true);
    item->setText(text);
    item->setVisible(true);
    // An empty shortcut "" is still set, as the menus pass. Only a null shortcut, as the
    // separators pass, leaves the default.
    if (shortcut)
        item->setKeyboardShortcut(shortcut);
    // A null menu puts the entry on the bar itself. Otherwise the menu is looked up by the name
    // given when it was added.
    if (!menu)
        bar.Append(item.get());
    else
        fw::NonNil(bar.Child(menu)).Append(item.get());
}

}

fw::ClassInfo const& MenuBar1::Class()
{
    static fw::ClassInfo const info("MenuBar1.MenuBar1", &fw::MenuBar::Class());
    return info;
}

void MenuBar1::Constructor()
{
    Untitled0();
    Untitled1();
}

void MenuBar1::Untitled0()
{
    add<fw::MenuItem>(*this, "FileMenu", "&File", "", nullptr);
    // The framework's quit item does the quitting, so no handler is attached here.
    add<fw::QuitMenuItem>(*this, "FileQuit", "&Quit", "Cmd+Q", "FileMenu");
}

void MenuBar1::Untitled1()
{
    add<fw::MenuItem>(*this, "EditMenu", "&Edit", "", nullptr);
    add<fw::MenuItem>(*this, "EditUndo", "&Undo", "Cmd+Z", "EditMenu");
    // Separators get names of their own like every other entry: UntitledMenu1 here and
    // UntitledMenu0 below.
    add<fw::MenuItem>(*this, "UntitledMenu1", "-", nullptr, "EditMenu");
    add<fw::MenuItem>(*this, "EditCut", "Cu&t", "Cmd+X", "EditMenu");
    add<fw::MenuItem>(*this, "EditCopy", "&Copy", "Cmd+C", "EditMenu");
    add<fw::MenuItem>(*this, "EditPaste", "&Paste", "Cmd+V", "EditMenu");
    add<fw::MenuItem>(*this, "EditClear", "&Delete", "", "EditMenu");
    add<fw::MenuItem>(*this, "UntitledMenu0", "-", nullptr, "EditMenu");
    add<fw::MenuItem>(*this, "EditSelectAll", "Select &All", "Cmd+A", "EditMenu");
}

fw::Ref<MenuBar1> MenuBar1Instance()
{
    // Built on the first call only. Later calls return the same bar until it is released.
    if (!instance()) {
        auto bar = fw::New<MenuBar1>();
        bar->Constructor();
        instance() = bar;
    }
    return instance();
}

void ReleaseMenuBar1()
{
    // The reference is moved out and the global is emptied before the bar is released, so the
    // global never names a bar that is going away.
    fw::Ref<MenuBar1> held = std::move(instance());
    instance() = nullptr;
    held = nullptr;
}

}
