/*
 * Translates each main-window command into the review's own terms. For validation, the review's
 * bars fill in a temporary QAction whose result is copied to a plain ItemState; for execution, the
 * bars or the word commands are called directly. Nothing is kept between calls, so a new command
 * needs a case both in reviewActionName and in perform.
 */
#include "AurenApp/MainWindow/MeetingContent/MainWindowReviewCommands.hpp"

#include <QAction>

#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"

namespace auren::MainWindowReviewCommands {

static const char* reviewActionName(Command command) {
    switch (command) {
        case Command::toggleSpeakers:
            return ReviewBars::toggleSpeakersAction;
        case Command::toggleShortInterjections:
            return ReviewBars::toggleShortInterjectionsAction;
        case Command::restoreDeletedWords:
            return ReviewBars::restoreDeletedWordsAction;
    }
    return "";
}

ItemState validate(ReviewWindow* review, Command command) {
    if (review == nullptr) return ItemState{};
    QAction item;
    // The object name is what tells the bars which command is meant, so it must be set before
    // validateMenuItem.
    item.setObjectName(QString::fromLatin1(reviewActionName(command)));
    ItemState state;
    state.enabled = review->bars().validateMenuItem(item);
    // Title and check mark stay unset when the bars gave none, so a caller can tell "no answer"
    // from an empty title or an unchecked item.
    if (!item.text().isEmpty()) state.title = item.text().toStdString();
    if (item.isCheckable()) state.checked = item.isChecked();
    return state;
}

void perform(ReviewWindow* review, Command command) {
    if (review == nullptr) return;
    switch (command) {
        case Command::toggleSpeakers:
            review->bars().toggleSpeakers();
            return;
        case Command::toggleShortInterjections:
            review->bars().toggleShortInterjections();
            return;
        case Command::restoreDeletedWords:
            review->wordCommands().restoreDeletedWords();
            return;
    }
}

}  // namespace auren::MainWindowReviewCommands
