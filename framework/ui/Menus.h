#pragma once

// Menus: a menu bar is a MenuItem whose children are the menus; each menu's
// children are its entries. An entry whose Text is "-" is a separator. A
// QuitMenuItem's built-in action quits the application.

#include "EventSource.h"
#include "String.h"

#include <vector>

namespace fw {

class MenuItem : public EventSource {
public:
    enum Event { ActionEvent = 0 };

    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

    void Constructor() {}

    String Name() const { return name_; }
    void setName(String const& v) { name_ = v; }
    String Text() const { return text_; }
    void setText(String const& v) { text_ = v; }
    String KeyboardShortcut() const { return shortcut_; }
    void setKeyboardShortcut(String const& v) { shortcut_ = v; }
    bool AutoEnable() const { return autoEnable_; }
    void setAutoEnable(bool v) { autoEnable_ = v; }
    bool Visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }

    void Append(MenuItem* item);
    // The direct child of that name, or nil.
    Ref<MenuItem> Child(String const& name) const;
    int32_t Count() const { return static_cast<int32_t>(children_.size()); }
    Ref<MenuItem> Item(int32_t index) const; // from 0; nil outside

    // The user chose the item: its bound handler runs, or the item's
    // built-in action when nothing handles it.
    void choose();

protected:
    virtual void builtInAction() {}

private:
    String name_, text_, shortcut_;
    bool autoEnable_ = false, visible_ = true;
    std::vector<Ref<MenuItem>> children_;
};

class QuitMenuItem : public MenuItem {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();

protected:
    void builtInAction() override;
};

class MenuBar : public MenuItem {
public:
    ClassInfo const& classInfo() const override { return Class(); }
    static ClassInfo const& Class();
};

// The first quit item below `item`, depth first, or nil.
Ref<QuitMenuItem> FindQuitItem(MenuItem* item);

}
