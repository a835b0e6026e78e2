#include "AurenApp/Review/Window/ReviewWordCommands.hpp"

#include <QApplication>
#include <QMenu>
#include <QPushButton>

#include <memory>
#include <optional>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/EditModeBanner.hpp"
#include "AurenApp/Review/Window/ReviewRestoreMenu.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Vocabulary/SystemSpelling.hpp"
#include "AurenCore/Vocabulary/TranscriptEditLearning.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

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
    editor.onEditMessage = [weak](const std::optional<std::string>& message) {
        if (const auto self = weak.lock(); self && self->editBanner_) self->editBanner_->show(message);
    };
    if (w.editButton_) {
        QObject::connect(w.editButton_, &QPushButton::clicked, w.editButton_, [weak] {
            if (const auto self = weak.lock()) ReviewWordCommands(*self).toggleEditMode();
        });
    }
    w.turnList_->onRestoreDeleted = [weak](const std::string& segmentID) {
        if (const auto self = weak.lock()) ReviewWordCommands(*self).restoreDeleted(segmentID);
    };
    w.turnList_->onRevertFix = [weak](const WordRef& ref) {
        if (const auto self = weak.lock()) ReviewWordCommands(*self).revertFix(ref);
    };
}

void ReviewWordCommands::beep() const {
    if (window_.services_.beep) {
        window_.services_.beep();
    } else {
        QApplication::beep();
    }
}

void ReviewWordCommands::setEditMode(bool on) {
    ReviewWindow& w = window_;
    if (w.turnList_) w.turnList_->setEditingWords(on);
    if (w.editButton_) {
        w.editButton_->setChecked(on);
        w.editButton_->setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
    }
    if (w.editBanner_) {
        w.editBanner_->show(std::nullopt);
        w.editBanner_->setVisible(on);
    }
    if (on) {
        if (w.services_.screenReaderRunning && w.services_.screenReaderRunning() && w.services_.announce) {
            w.services_.announce("Editing words");
        }
    } else if (w.turnList_) {
        w.turnList_->table().setFocus(Qt::OtherFocusReason);
    }
}

void ReviewWordCommands::toggleEditMode() {
    ReviewWindow& w = window_;
    const bool editing = w.turnList_ && w.turnList_->editingWords();
    const bool allowed = w.review_->editability().isEditable() && !w.review_->editability().wordEditingBlocked();
    const bool wanted = allowed && !editing && !w.wordEdits().closeGate().saving();
    if (wanted != editing) {
        setEditMode(wanted);
        return;
    }
    beep();
    if (w.editButton_) w.editButton_->setChecked(wanted);
}

bool ReviewWordCommands::wordEditingAllowed() const {
    ReviewWindow& w = window_;
    return w.review_->editability().isEditable() && !w.review_->editability().wordEditingBlocked() &&
           !w.wordEdits().closeGate().saving();
}

void ReviewWordCommands::restoreDeletedWords() {
    ReviewWindow& w = window_;
    const std::vector<ReviewDeletedWords> groups =
        wordEditingAllowed() ? w.review_->wordEdits().deletedWords() : std::vector<ReviewDeletedWords>{};
    if (groups.empty()) {
        beep();
        return;
    }
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    QMenu* menu = ReviewRestoreMenu::make(groups, [weak](const std::string& segmentID) {
        if (const auto self = weak.lock()) ReviewWordCommands(*self).restoreDeleted(segmentID);
    });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* under = w.editButton_;
    if (under) {
        menu->popup(under->mapToGlobal(QPoint(0, under->height() + 4)));
    } else {
        menu->popup(QCursor::pos());
    }
}

// The paragraph marks carried over a restore or a revert, then a redraw.
static void endWordCommandCarryOver(ReviewWindow& window, ReviewParagraphBreaks& breaks,
                                    const std::shared_ptr<ReviewSession>& review) {
    const std::optional<SpeakerProjection>& projection = review->state().projection;
    if (projection) {
        breaks.endCarryOver(projection->turns, projection->runID);
    } else {
        breaks.endCarryOver({}, std::nullopt);
    }
    window.refresh();
}

void ReviewWordCommands::restoreDeleted(const std::string& segmentID) {
    ReviewWindow& w = window_;
    if (!wordEditingAllowed()) {
        beep();
        return;
    }
    w.problem_.reset();
    w.notice_.reset();
    w.offeredTerm_.reset();
    w.refreshFooter();
    w.paragraphBreaks_.beginCarryOver();
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    const std::shared_ptr<ReviewSession> review = w.review_;
    w.wordEdits().track(ReviewWordEditCoordinator::Tracked{
        .words = {},
        .text = "",
        .seen = review->shown().revision(),
        .restoring = segmentID,
        .saved = [](const ReviewWordEdit&) {},
        .ended =
            [weak, review] {
                if (const auto self = weak.lock()) endWordCommandCarryOver(*self, self->paragraphBreaks_, review);
            },
        .queue = [review, segmentID](ReviewWordEditWait::Committed committed)
            -> std::optional<ReviewWordEditWait::Waiter> {
            return review->wordEdits().queueRestoreDeletedWords(segmentID, std::move(committed));
        },
    });
}

void ReviewWordCommands::revertFix(const WordRef& ref) {
    ReviewWindow& w = window_;
    w.paragraphBreaks_.beginCarryOver();
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    w.perform([weak, ref](std::shared_ptr<ReviewSession> review) { return reverted(weak, std::move(review), ref); });
}

Task<void> ReviewWordCommands::reverted(std::weak_ptr<ReviewWindow> weak, std::shared_ptr<ReviewSession> review,
                                        WordRef ref) {
    std::exception_ptr failure;
    try {
        Task<void> revert = review->wordEdits().revertWordFix(ref);
        co_await std::move(revert);
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto self = weak.lock()) endWordCommandCarryOver(*self, self->paragraphBreaks_, review);
    if (failure) std::rethrow_exception(failure);
}

void ReviewWordCommands::editWords(const std::vector<ReviewWord>& words, const std::string& text, bool addTerm,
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
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    w.wordEdits().track(ReviewWordEditCoordinator::Tracked{
        .words = words,
        .text = text,
        .seen = seen,
        .restoring = std::nullopt,
        .saved =
            [weak, addTerm](const ReviewWordEdit& edit) {
                if (const auto self = weak.lock()) ReviewWordCommands(*self).offerTerm(edit, addTerm);
            },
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
    if (w.turnList_ && !w.turnList_->editingWords()) setEditMode(true);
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

bool ReviewWordCommands::isDictionaryWord(const std::string& word) const {
    const std::string lowered = Unicode::lowercased(word);
    if (window_.services_.isDictionaryWord) return window_.services_.isDictionaryWord(lowered);
    return SystemSpelling::queue().sync([lowered] { return SystemSpelling::knows(lowered, std::nullopt); });
}

std::optional<ReviewWordCommands::Term> ReviewWordCommands::wordListTerm(const ReviewWordEdit& edit, bool add,
                                                                         const WordTest& isDictionaryWord) {
    const std::string& meant = edit.typed ? *edit.typed : edit.meant;
    const std::optional<std::string> heard = edit.typed ? edit.typedHeard : std::optional<std::string>(edit.heard);
    std::optional<std::string> term;
    if (add) {
        term = WordList::typedTerm(meant);
    } else {
        term = TranscriptEditLearning::term(heard ? *heard : std::string(), meant, isDictionaryWord,
                                            [](const std::string& word) { return SpokenWords::isContent(word); });
    }
    if (!term || term->empty()) return std::nullopt;
    if (!heard) return Term{*term, std::nullopt};
    return Term{*term, TranscriptEditLearning::heardAs(*heard, *term)};
}

void ReviewWordCommands::offerTerm(const ReviewWordEdit& edit, bool add) {
    ReviewWindow& w = window_;
    const std::string& text = edit.typed ? *edit.typed : edit.meant;
    if (edit.deletion || text.empty() || !w.addWordListTerm) return;
    const std::optional<Term> term =
        wordListTerm(edit, add, [this](const std::string& word) { return isDictionaryWord(word); });
    if (!term) return;
    if (add) {
        w.notice_ = w.addWordListTerm(term->first, term->second);
        w.refreshFooter();
        return;
    }
    if (w.wordListHeardAs) {
        if (const std::optional<std::vector<std::string>> listed = w.wordListHeardAs(term->first)) {
            if (!term->second) return;
            const std::string wanted = Unicode::lowercased(*term->second);
            for (const std::string& spelling : *listed) {
                if (Unicode::lowercased(spelling) == wanted) return;
            }
        }
    }
    w.offeredTerm_ = term;
    w.refreshFooter();
}

void ReviewWordCommands::addOfferedTerm() {
    ReviewWindow& w = window_;
    if (!w.offeredTerm_ || !w.addWordListTerm) return;
    const Term offered = *w.offeredTerm_;
    w.offeredTerm_.reset();
    w.notice_ = w.addWordListTerm(offered.first, offered.second);
    w.refreshFooter();
}

void ReviewWordCommands::dismissOfferedTerm() {
    window_.offeredTerm_.reset();
    window_.refreshFooter();
}

}  // namespace auren
