/*
 * Answers the menu commands that belong to the main window: the sidebar is handled here directly,
 * and the review's commands are translated and passed to the meeting review the window currently
 * holds. Validation and execution use the same translation, so they agree on which commands are
 * theirs. Anything else gets an empty answer, which tells the router to ask further.
 */
#include "AurenApp/Keyboard/MainWindowMenus.hpp"

#include "AurenApp/Keyboard/AppKeyboard.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/MeetingContent/MainWindowReviewCommands.hpp"

namespace auren {

// An empty result means the command is not one of the review's.
static std::optional<MainWindowReviewCommands::Command> mainWindowReviewCommand(MenuCommand command) {
    switch (command) {
        case MenuCommand::toggleSpeakers:
            return MainWindowReviewCommands::Command::toggleSpeakers;
        case MenuCommand::toggleShortInterjections:
            return MainWindowReviewCommands::Command::toggleShortInterjections;
        case MenuCommand::restoreDeletedWords:
            return MainWindowReviewCommands::Command::restoreDeletedWords;
        default:
            return std::nullopt;
    }
}

std::optional<MenuItemState> MainWindowMenus::validate(MenuCommand command, int) {
    switch (command) {
        case MenuCommand::toggleSidebar:
            // The title names what choosing the item would do next, so a collapsed sidebar gives
            // "Show Sidebar".
            return MenuItemState{
                .enabled = true,
                .title = std::string(window_.sidebarCollapsed() ? AppKeyboard::showSidebarTitle
                                                                : AppKeyboard::hideSidebarTitle),
            };
        default:
            break;
    }
    const std::optional<MainWindowReviewCommands::Command> reviewCommand = mainWindowReviewCommand(command);
    // An empty answer is not the same as a disabled one: empty passes the command on, while
    // disabled settles it here.
    if (!reviewCommand) return std::nullopt;
    // Disabled while the Meetings section hosts no review; else as the
    // review validates its own item.
    const MainWindowReviewCommands::ItemState state =
        MainWindowReviewCommands::validate(window_.meetingReview(), *reviewCommand);
    return MenuItemState{.enabled = state.enabled, .title = state.title, .checked = state.checked};
}

void MainWindowMenus::perform(MenuCommand command, int) {
    if (command == MenuCommand::toggleSidebar) {
        window_.setSidebarCollapsed(!window_.sidebarCollapsed());
        return;
    }
    // The review is fetched anew at each call, so the command acts on the one shown now and not on
    // the one present when the menu was last validated.
    if (const auto reviewCommand = mainWindowReviewCommand(command)) {
        MainWindowReviewCommands::perform(window_.meetingReview(), *reviewCommand);
    }
}

}  // namespace auren
