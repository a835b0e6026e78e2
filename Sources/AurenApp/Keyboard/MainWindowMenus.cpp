#include "AurenApp/Keyboard/MainWindowMenus.hpp"

#include "AurenApp/Keyboard/AppKeyboard.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"

namespace auren {

std::optional<MenuItemState> MainWindowMenus::validate(MenuCommand command, int) {
    switch (command) {
        case MenuCommand::toggleSidebar:
            return MenuItemState{
                .enabled = true,
                .title = std::string(window_.sidebarCollapsed() ? AppKeyboard::showSidebarTitle
                                                                : AppKeyboard::hideSidebarTitle),
            };
        case MenuCommand::toggleSpeakers:
        case MenuCommand::toggleShortInterjections:
        case MenuCommand::restoreDeletedWords:
            // The Meetings section shows no review inside the main window
            // (`meetingReview` is none): nothing to act on.
            return MenuItemState{.enabled = window_.meetingReview() != nullptr};
        default:
            return std::nullopt;
    }
}

void MainWindowMenus::perform(MenuCommand command, int) {
    if (command == MenuCommand::toggleSidebar) window_.setSidebarCollapsed(!window_.sidebarCollapsed());
}

}  // namespace auren
