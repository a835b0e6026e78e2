#pragma once

#include <functional>
#include <string>
#include <vector>

namespace auren {

// The app's icon in the system tray with its menu. The menu of this stage
// holds the status line (shown, not chosen), a separator and "Quit Murmel".
class StatusItem {
public:
    virtual ~StatusItem() = default;

    // Shows `statusLine` at the top of the menu; choosing "Quit Murmel" calls
    // `onQuit` on the GUI thread.
    virtual void showMenu(const std::string& statusLine, std::function<void()> onQuit) = 0;
    // The status line the menu shows now.
    virtual std::string statusLine() const = 0;
    // The texts of the menu's items in order, a separator as "".
    virtual std::vector<std::string> menuTitles() const = 0;
};

}  // namespace auren
