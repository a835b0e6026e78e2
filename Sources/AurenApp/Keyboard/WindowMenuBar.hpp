#pragma once

#include <vector>

#include <QMenuBar>

#include "AurenAppModel/Keyboard/MenuCommand.hpp"

class QAction;
class QMenu;

namespace auren {

class MenuRouter;

// The menu bar of one of the app's windows, built from the menus' items:
// every item sends its command to the router, its shortcut acting while its
// window is the active one; each menu asks the router how its items show as
// it opens, and `refresh` asks for all of them (the shortcuts of disabled
// items do nothing). The last menu, Window, ends with the app's windows on
// screen, the active one checked. The router outlives the bar.
class WindowMenuBar final : public QMenuBar {
public:
    WindowMenuBar(const std::vector<MenuDescription>& menus, MenuRouter& router, QWidget* parent);
    ~WindowMenuBar() override;

    // The states, titles and check marks of every item, as the router says.
    void refresh();
    // The item of `command` (and `tag`); null when the bar has none.
    QAction* item(MenuCommand command, int tag = 0) const;
    // The items of the menu titled `title`, separators included, in order
    // (the Window menu's windows after its own).
    std::vector<QAction*> items(const std::string& title) const;

private:
    struct Item {
        QAction* action = nullptr;
        MenuEntry entry;
    };

    void refreshMenu(QMenu* menu);
    void listWindows();

    MenuRouter& router_;
    std::vector<Item> items_;
    QMenu* windowMenu_ = nullptr;
    std::vector<QAction*> windowItems_;
};

}  // namespace auren
