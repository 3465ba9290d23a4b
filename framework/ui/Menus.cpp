/*
 * Builds menus as trees of MenuItem, each keeping references to its children in order. Choosing an
 * item raises its Action event, and the item's built-in action runs only when nothing handles that
 * event; a QuitMenuItem's built-in action quits the application. FindQuitItem walks the tree depth
 * first through Count and Item.
 */
#include "Menus.h"

#include "EventLoop.h"

namespace fw {

ClassInfo const& MenuItem::Class()
{
    using M = MenuItem;
    static ClassInfo const info("MenuItem", &EventSource::Class(),
        {MakeProperty("Name", PropertyType::String, &M::Name, &M::setName),
         MakeProperty("Text", PropertyType::String, &M::Text, &M::setText),
         MakeProperty("KeyboardShortcut", PropertyType::String, &M::KeyboardShortcut, &M::setKeyboardShortcut),
         MakeProperty("AutoEnable", PropertyType::Boolean, &M::AutoEnable, &M::setAutoEnable),
         MakeProperty("Visible", PropertyType::Boolean, &M::Visible, &M::setVisible)},
        {{"Action", "( MenuItem )"}});
    return info;
}

void MenuItem::Append(MenuItem* item)
{
    children_.push_back(Ref<MenuItem>(&NonNil(item)));
}

Ref<MenuItem> MenuItem::Child(String const& name) const
{
    // Names are compared exactly; among duplicates, the first child wins.
    for (Ref<MenuItem> const& c : children_)
        if (c->Name() == name)
            return c;
    return nullptr;
}

Ref<MenuItem> MenuItem::Item(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return children_[static_cast<size_t>(index)];
}

void MenuItem::choose()
{
    if (!raiseEvent(ActionEvent))
        builtInAction();
}

ClassInfo const& QuitMenuItem::Class()
{
    static ClassInfo const info("QuitMenuItem", &MenuItem::Class());
    return info;
}

void QuitMenuItem::builtInAction()
{
    QuitApplication(0);
}

ClassInfo const& MenuBar::Class()
{
    static ClassInfo const info("MenuBar", &MenuItem::Class());
    return info;
}

Ref<QuitMenuItem> FindQuitItem(MenuItem* item)
{
    if (!item)
        return nullptr;
    // The item itself is checked before its children, so the children of a quit item are never
    // searched.
    if (auto* quit = dynamic_cast<QuitMenuItem*>(item))
        return Ref<QuitMenuItem>(quit);
    for (int32_t i = 0; i < item->Count(); ++i)
        if (auto found = FindQuitItem(item->Item(i).get()))
            return found;
    return nullptr;
}

}
