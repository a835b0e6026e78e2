#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AurenAppModel/StatusItem/StatusMenu.hpp"

namespace auren {

// The app's icon in the system tray with its menu (see StatusMenu for what
// the menu holds).
class StatusItem {
public:
    virtual ~StatusItem() = default;

    // Replaces the menu with `items`; an item's action runs on the GUI thread
    // when it is chosen.
    virtual void showItems(std::vector<StatusMenuItem> items) = 0;
    virtual void setToolTip(const std::string& toolTip) = 0;
    // Called with true as the menu opens and false as it closes.
    virtual void setMenuVisibilityHandler(std::function<void(bool open)> handler) = 0;
    // Called when the icon itself is clicked (the app's reopen); without
    // one, nothing more than the item's own answer to the click.
    virtual void setReopenHandler(std::function<void()> handler) { (void)handler; }
    // The status line the menu shows now (its first disabled item), else "".
    virtual std::string statusLine() const = 0;
    // The texts of the menu's items in order, a separator as "".
    virtual std::vector<std::string> menuTitles() const = 0;
    // Gives the item at `index` a new title in place, the open menu's too;
    // nothing for an index past the items.
    virtual void retitle(std::size_t index, const std::string& title) {
        (void)index;
        (void)title;
    }
    // Marks the icon while a meeting records.
    virtual void setRecordingMark(bool recording) { (void)recording; }

    // The short menu: `statusLine` (shown, not chosen), a separator and "Quit
    // Murmel", which calls `onQuit`.
    void showMenu(const std::string& statusLine, std::function<void()> onQuit) {
        showItems({StatusMenuItem::line(statusLine), StatusMenuItem::divider(),
                   StatusMenuItem{StatusMenu::quitTitle, true, {}, std::move(onQuit), false}});
    }
};

}  // namespace auren
