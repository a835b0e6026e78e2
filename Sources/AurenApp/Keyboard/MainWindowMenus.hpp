#pragma once

#include "AurenAppModel/Keyboard/MenuResponder.hpp"

namespace auren {

class MainWindowController;

// What the main window answers of the menu bar while it is the key window:
// "Hide Sidebar" (retitled "Show Sidebar" while the sidebar is collapsed),
// and the review's three commands, which act on the meeting review shown in
// the Meetings section and are disabled while none is. The rest goes on to
// the application. The controller outlives it.
class MainWindowMenus final : public MenuResponder {
public:
    explicit MainWindowMenus(MainWindowController& window) : window_(window) {}

    std::optional<MenuItemState> validate(MenuCommand command, int tag) override;
    void perform(MenuCommand command, int tag) override;

private:
    MainWindowController& window_;
};

}  // namespace auren
