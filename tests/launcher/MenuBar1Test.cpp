/*
 * Builds the launcher's menu bar and checks its two menus and, in the order given by the table,
 * each item's name, caption, shortcut and flags. It also checks that the Quit item ends an
 * event-loop run with status 0. Each test ends with ReleaseMenuBar1 after using the bar that
 * MenuBar1Instance shares between calls.
 */
#include "MenuBar1.h"
#include "EventLoop.h"
#include "TempHome.h"

#include <gtest/gtest.h>

using namespace tarnholt;

namespace {

// One expected menu item; quit marks the one item that must be an fw::QuitMenuItem, the only kind
// the dynamic_cast below accepts.
struct Entry {
    char const* name;
    char const* text;
    char const* shortcut;
    bool quit;
};

TEST(MenuBar1, BuildsFileThenEditWithEveryEntryInOrder)
{
    launchertest::TempHome home;
    fw::Ref<MenuBar1> bar = MenuBar1Instance();
    EXPECT_EQ(bar.get(), MenuBar1Instance().get()); // built once
    ASSERT_EQ(2, bar->Count());

    // Separators appear as "-" items with empty shortcuts, and EditClear has no shortcut, so an
    // empty expected shortcut is compared as well.
    std::vector<std::pair<char const*, std::vector<Entry>>> const menus = {
        {"FileMenu", {{"FileQuit", "&Quit", "Cmd+Q", true}}},
        {"EditMenu",
         {{"EditUndo", "&Undo", "Cmd+Z", false}, {"UntitledMenu1", "-", "", false},
          {"EditCut", "Cu&t", "Cmd+X", false}, {"EditCopy", "&Copy", "Cmd+C", false},
          {"EditPaste", "&Paste", "Cmd+V", false}, {"EditClear", "&Delete", "", false},
          {"UntitledMenu0", "-", "", false}, {"EditSelectAll", "Select &All", "Cmd+A", false}}},
    };
    EXPECT_EQ("&File", bar->Item(0)->Text().str());
    EXPECT_EQ("&Edit", bar->Item(1)->Text().str());
    for (size_t m = 0; m < menus.size(); ++m) {
        fw::Ref<fw::MenuItem> menu = bar->Item(int32_t(m));
        EXPECT_EQ(menus[m].first, menu->Name().str());
        EXPECT_TRUE(menu->AutoEnable());
        ASSERT_EQ(int32_t(menus[m].second.size()), menu->Count());
        for (size_t i = 0; i < menus[m].second.size(); ++i) {
            Entry const& e = menus[m].second[i];
            fw::Ref<fw::MenuItem> item = menu->Item(int32_t(i));
            EXPECT_EQ(e.name, item->Name().str());
            EXPECT_EQ(e.text, item->Text().str());
            EXPECT_EQ(e.shortcut, item->KeyboardShortcut().str());
            EXPECT_TRUE(item->AutoEnable());
            EXPECT_TRUE(item->Visible());
            EXPECT_EQ(e.quit, dynamic_cast<fw::QuitMenuItem*>(item.get()) != nullptr) << e.name;
        }
    }
    ReleaseMenuBar1();
}

TEST(MenuBar1, TheQuitItemQuitsThroughTheFramework)
{
    launchertest::TempHome home;
    fw::Ref<fw::QuitMenuItem> quit = fw::FindQuitItem(MenuBar1Instance().get());
    ASSERT_TRUE(quit);
    // choose runs inside the loop, so the quit it asks for is what makes run return.
    fw::EventLoop::instance().post([quit] { quit->choose(); });
    EXPECT_EQ(0, fw::EventLoop::instance().run());
    ReleaseMenuBar1();
}

}
