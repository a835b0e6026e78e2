#include "AurenApp/Review/Window/ReviewWordCommands.hpp"

#include <memory>
#include <optional>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Review/WordEdits/ReviewWordEditCoordinator.hpp"

namespace auren {

static const char* const wordCommandsCloseRefusedNotice =
    "Some words you edited were not saved. Edit them again or dismiss each one, then close the window.";

void ReviewWordCommands::wire() {
    ReviewWindow& w = window_;
    TurnWordEditor& editor = w.turnList_->wordEditor();
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    editor.onEditWords = [weak](const std::vector<ReviewWord>& words, const std::string& text, bool addTerm,
                                const ReviewRevision& seen) {
        if (const auto self = weak.lock()) ReviewWordCommands(*self).editWords(words, text, addTerm, seen, false);
    };
    editor.onKeepWordEdit = [weak](const std::vector<ReviewWord>& words, const std::string& text,
                                   const ReviewRevision& seen) {
        if (const auto self = weak.lock()) ReviewWordCommands(*self).editWords(words, text, false, seen, true);
    };
}

void ReviewWordCommands::editWords(const std::vector<ReviewWord>& words, const std::string& text, bool,
                                   const ReviewRevision& seen, bool whileUnread) {
    ReviewWindow& w = window_;
    w.offeredTerm_.reset();
    w.problem_.reset();
    w.notice_.reset();
    w.refreshFooter();
    std::vector<WordRef> refs;
    std::vector<std::string> shown;
    for (const ReviewWord& word : words) {
        refs.push_back(word.ref);
        shown.push_back(word.shown);
    }
    const std::shared_ptr<ReviewSession> review = w.review_;
    w.wordEdits().track(ReviewWordEditCoordinator::Tracked{
        .words = words,
        .text = text,
        .seen = seen,
        .restoring = std::nullopt,
        .saved = {},
        .ended = {},
        .queue = [review, refs, text, seen, whileUnread, shown](ReviewWordEditWait::Committed committed) {
            return review->wordEdits().queueWordEdit(
                ReviewWordEdits::WordEditAsk{
                    .words = refs, .text = text, .seen = seen, .whileUnread = whileUnread, .expecting = shown},
                std::move(committed));
        },
    });
}

void ReviewWordCommands::editUnsavedAgain() {
    ReviewWindow& w = window_;
    if (!w.review_->editability().isEditable() || w.review_->editability().wordEditingBlocked() ||
        w.wordEdits().closeGate().saving()) {
        return;
    }
    if (w.turnList_ && !w.turnList_->editingWords()) w.turnList_->setEditingWords(true);
    if (w.wordEdits().reopenNextUnsaved()) {
        w.notice_.reset();
    } else {
        w.notice_ = "Those words are no longer shown as they were; edit them again, or dismiss this.";
    }
    w.refreshFooter();
}

void ReviewWordCommands::dismissUnsaved() {
    ReviewWindow& w = window_;
    w.wordEdits().dismissFirstUnsaved();
    if (w.wordEdits().unsaved().empty() && w.notice_ == wordCommandsCloseRefusedNotice) w.notice_.reset();
    w.refreshFooter();
}

}  // namespace auren
