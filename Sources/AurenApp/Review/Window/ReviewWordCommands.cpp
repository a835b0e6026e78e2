/*
 * Carries out the word commands of the review window: switching editing mode, saving edits,
 * restoring deleted words, reverting fixes and offering corrected words to the word list. Edits
 * and restores are handed to the word edit coordinator as a record with a function that queues the
 * save and callbacks for its outcome, while a revert runs through the window's perform. A saved
 * edit comes back to offerTerm, which adds a term at once or leaves it in the shared state for
 * addOfferedTerm or dismissOfferedTerm. Restores and reverts begin a carry-over of the paragraph
 * marks first and end it when the work is done.
 */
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
#include "AurenApp/Review/Window/ReviewWindowShared.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenCore/Language/SpokenWords.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Vocabulary/SystemSpelling.hpp"
#include "AurenCore/Vocabulary/TranscriptEditLearning.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren {

// dismissUnsaved compares the footer's notice with this text, so a notice has to match it to the
// letter to be cleared there.
static const char* const wordCommandsCloseRefusedNotice =
    "Some words you edited were not saved. Edit them again or dismiss each one, then close the window.";

// Needs the turn list and its editor to exist, but not the edit button. Callbacks hold the window
// weakly and fetch the word commands anew on each call, so none keeps a pointer to this object.
void ReviewWordCommands::wire() {
    ReviewWindow& w = window_;
    TurnWordEditor& editor = shared_.turnList->wordEditor();
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    editor.onEditWords = [weak](const std::vector<ReviewWord>& words, const std::string& text, bool addTerm,
                                const ReviewRevision& seen) {
        if (const auto self = weak.lock()) self->wordCommands().editWords(words, text, addTerm, seen, false);
    };
    // Differs from onEditWords in two ways: it never asks for a term to be added, and it passes
    // whileUnread as true.
    editor.onKeepWordEdit = [weak](const std::vector<ReviewWord>& words, const std::string& text,
                                   const ReviewRevision& seen) {
        if (const auto self = weak.lock()) self->wordCommands().editWords(words, text, false, seen, true);
    };
    editor.onEditMessage = [weak](const std::optional<std::string>& message) {
        if (const auto self = weak.lock()) self->wordCommands().showEditMessage(message);
    };
    if (shared_.editButton) {
        QObject::connect(shared_.editButton, &QPushButton::clicked, shared_.editButton, [weak] {
            if (const auto self = weak.lock()) self->wordCommands().toggleEditMode();
        });
    }
    shared_.turnList->onRestoreDeleted = [weak](const std::string& segmentID) {
        if (const auto self = weak.lock()) self->wordCommands().restoreDeleted(segmentID);
    };
    shared_.turnList->onRevertFix = [weak](const WordRef& ref) {
        if (const auto self = weak.lock()) self->wordCommands().revertFix(ref);
    };
}

void ReviewWordCommands::beep() const {
    if (window_.services().beep) {
        window_.services().beep();
    } else {
        QApplication::beep();
    }
}

// Sets the mode without asking whether editing is allowed; callers check that first. It is safe to
// call with the button or banner absent, as each is tested.
void ReviewWordCommands::setEditMode(bool on) {
    ReviewWindow& w = window_;
    if (shared_.turnList) shared_.turnList->setEditingWords(on);
    if (shared_.editButton) {
        // setChecked does not emit clicked, so this does not run toggleEditMode again.
        shared_.editButton->setChecked(on);
        shared_.editButton->setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
    }
    if (shared_.editBanner) {
        // Emptied on every change of mode, so that a message from an earlier edit does not
        // reappear with the banner.
        shared_.editBanner->show(std::nullopt);
        shared_.editBanner->setVisible(on);
    }
    if (on) {
        // Both hooks are optional, so each is tested before its call, and nothing is announced
        // unless a screen reader is running.
        if (w.services().screenReaderRunning && w.services().screenReaderRunning() && w.services().announce) {
            w.services().announce("Editing words");
        }
    } else if (shared_.turnList) {
        // Leaving the mode gives the keyboard back to the turn table, where digits assign
        // speakers.
        shared_.turnList->table().setFocus(Qt::OtherFocusReason);
    }
}

void ReviewWordCommands::toggleEditMode() {
    ReviewWindow& w = window_;
    const bool editing = shared_.turnList && shared_.turnList->editingWords();
    const bool allowed = w.review()->editability().isEditable() && !w.review()->editability().wordEditingBlocked();
    // Turning the mode off always works: while editing, wanted is false whatever the other terms
    // say. Turning it on needs permission and no save under way for a close. If not editing and
    // not allowed, wanted and editing are both false, which leads to the beep below.
    const bool wanted = allowed && !editing && !w.wordEdits().closeGate().saving();
    if (wanted != editing) {
        setEditMode(wanted);
        return;
    }
    beep();
    // A checkable button has already flipped itself by the time clicked arrives, so a refused
    // click must be undone to match the mode.
    if (shared_.editButton) shared_.editButton->setChecked(wanted);
}

bool ReviewWordCommands::wordEditingAllowed() const {
    ReviewWindow& w = window_;
    return w.review()->editability().isEditable() && !w.review()->editability().wordEditingBlocked() &&
           !w.wordEdits().closeGate().saving();
}

void ReviewWordCommands::restoreDeletedWords() {
    ReviewWindow& w = window_;
    // A refusal and a transcript with no deleted words both give an empty list, and so the same
    // beep.
    const std::vector<ReviewDeletedWords> groups =
        wordEditingAllowed() ? w.review()->wordEdits().deletedWords() : std::vector<ReviewDeletedWords>{};
    if (groups.empty()) {
        beep();
        return;
    }
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    QMenu* menu = ReviewRestoreMenu::make(groups, [weak](const std::string& segmentID) {
        if (const auto self = weak.lock()) self->wordCommands().restoreDeleted(segmentID);
    });
    // popup returns at once, so the menu has to outlive this method; it deletes itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* under = shared_.editButton;
    if (under) {
        // Left edges aligned, 4 pixels below the button: for a height of 28 the menu opens at (0,
        // 32) in the button's coordinates.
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
        // Without a projection the carry-over is still ended, with no turns and no run, so that it
        // does not stay open into the next command.
        breaks.endCarryOver({}, std::nullopt);
    }
    window.refresh();
}

void ReviewWordCommands::restoreDeleted(const std::string& segmentID) {
    ReviewWindow& w = window_;
    // Checked again although restoreDeletedWords did so, because editing may have become blocked
    // while its menu was open, and the turn list calls this method directly.
    if (!wordEditingAllowed()) {
        beep();
        return;
    }
    shared_.problem.reset();
    shared_.notice.reset();
    shared_.offeredTerm.reset();
    w.refreshFooter();
    // Must come before the restore is queued, so the marks are already being carried when the
    // turns change.
    shared_.paragraphBreaks.beginCarryOver();
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    const std::shared_ptr<ReviewSession> review = w.review();
    // Tracked with no words and no text: the segment ID in restoring is what tells a restore from
    // an edit. The ended callback holds the session strongly, so the final projection can be read,
    // but the window weakly.
    w.wordEdits().track(ReviewWordEditCoordinator::Tracked{
        .words = {},
        .text = "",
        .seen = review->shown().revision(),
        .restoring = segmentID,
        .saved = [](const ReviewWordEdit&) {},
        .ended =
            [weak, review] {
                if (const auto self = weak.lock()) endWordCommandCarryOver(*self, self->paragraphBreaks(), review);
            },
        .queue = [review, segmentID](ReviewWordEditWait::Committed committed)
            -> std::optional<ReviewWordEditWait::Waiter> {
            return review->wordEdits().queueRestoreDeletedWords(segmentID, std::move(committed));
        },
    });
}

// Opens the carry-over that reverted closes. The command captures no pointer to this object, only
// the weak window and a copy of the reference.
void ReviewWordCommands::revertFix(const WordRef& ref) {
    ReviewWindow& w = window_;
    shared_.paragraphBreaks.beginCarryOver();
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    w.perform([weak, ref](std::shared_ptr<ReviewSession> review) { return reverted(weak, std::move(review), ref); });
}

Task<void> ReviewWordCommands::reverted(std::weak_ptr<ReviewWindow> weak, std::shared_ptr<ReviewSession> review,
                                        WordRef ref) {
    // The failure is held back so that the carry-over ends and the window redraws whether or not
    // the revert worked, then thrown again for the caller of the task to handle.
    std::exception_ptr failure;
    try {
        Task<void> revert = review->wordEdits().revertWordFix(ref);
        co_await std::move(revert);
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto self = weak.lock()) endWordCommandCarryOver(*self, self->paragraphBreaks(), review);
    if (failure) std::rethrow_exception(failure);
}

// Clears what the footer said about earlier work, then hands the edit to the coordinator. The
// revision seen and the text each word showed go with it, so the save can be judged against what
// the user was looking at.
void ReviewWordCommands::editWords(const std::vector<ReviewWord>& words, const std::string& text, bool addTerm,
                                   const ReviewRevision& seen, bool whileUnread) {
    ReviewWindow& w = window_;
    shared_.offeredTerm.reset();
    shared_.problem.reset();
    shared_.notice.reset();
    w.refreshFooter();
    std::vector<WordRef> refs;
    std::vector<std::string> shown;
    for (const ReviewWord& word : words) {
        refs.push_back(word.ref);
        shown.push_back(word.shown);
    }
    const std::shared_ptr<ReviewSession> review = w.review();
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    // The queue function keeps its own copies and moves only the committed callback, so it can run
    // after this method has returned and, if called again, builds the same request. No ended
    // callback is given because an edit begins no carry-over.
    w.wordEdits().track(ReviewWordEditCoordinator::Tracked{
        .words = words,
        .text = text,
        .seen = seen,
        .restoring = std::nullopt,
        .saved =
            [weak, addTerm](const ReviewWordEdit& edit) {
                if (const auto self = weak.lock()) self->wordCommands().offerTerm(edit, addTerm);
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

// Returns silently when editing is not allowed or a close is saving, leaving the unsaved edit
// where it is.
void ReviewWordCommands::editUnsavedAgain() {
    ReviewWindow& w = window_;
    if (!w.review()->editability().isEditable() || w.review()->editability().wordEditingBlocked() ||
        w.wordEdits().closeGate().saving()) {
        return;
    }
    // The mode goes on before the field reopens, since setEditMode empties the banner and would
    // wipe a message put there by the reopening.
    if (shared_.turnList && !shared_.turnList->editingWords()) setEditMode(true);
    if (w.wordEdits().reopenNextUnsaved()) {
        shared_.notice.reset();
    } else {
        shared_.notice = "Those words are no longer shown as they were; edit them again, or dismiss this.";
    }
    w.refreshFooter();
}

void ReviewWordCommands::dismissUnsaved() {
    ReviewWindow& w = window_;
    w.wordEdits().dismissFirstUnsaved();
    // With two unsaved edits, the first dismissal keeps the notice and the second clears it. A
    // notice with other wording is left alone.
    if (w.wordEdits().unsaved().empty() && shared_.notice == wordCommandsCloseRefusedNotice) shared_.notice.reset();
    w.refreshFooter();
}

bool ReviewWordCommands::isDictionaryWord(const std::string& word) const {
    const std::string lowered = Unicode::lowercased(word);
    if (window_.services().isDictionaryWord) return window_.services().isDictionaryWord(lowered);
    // sync makes the caller wait for the spelling queue's answer. The word is lowercased first, so
    // "Harbour" and "harbour" get the same answer.
    return SystemSpelling::queue().sync([lowered] { return SystemSpelling::knows(lowered, std::nullopt); });
}

// Works out the term and, where known, the spelling it was heard as. It changes nothing, and the
// dictionary test is passed in by the caller.
std::optional<ReviewWordCommands::Term> ReviewWordCommands::wordListTerm(const ReviewWordEdit& edit, bool add,
                                                                         const WordTest& isDictionaryWord) {
    const std::string& meant = edit.typed ? *edit.typed : edit.meant;
    // Both halves come from the same source: if typed is set but typedHeard is not, the heard text
    // stays unknown and edit.heard is not used in its place.
    const std::optional<std::string> heard = edit.typed ? edit.typedHeard : std::optional<std::string>(edit.heard);
    std::optional<std::string> term;
    if (add) {
        term = WordList::typedTerm(meant);
    } else {
        // Without an explicit request the learning rules decide whether the change is worth a
        // term, using the dictionary and content-word tests; unknown heard text is given to them
        // as an empty string.
        term = TranscriptEditLearning::term(heard ? *heard : std::string(), meant, isDictionaryWord,
                                            [](const std::string& word) { return SpokenWords::isContent(word); });
    }
    if (!term || term->empty()) return std::nullopt;
    if (!heard) return Term{*term, std::nullopt};
    return Term{*term, TranscriptEditLearning::heardAs(*heard, *term)};
}

// Runs once an edit is saved. Deletions, empty text and a window without an addWordListTerm hook
// offer nothing.
void ReviewWordCommands::offerTerm(const ReviewWordEdit& edit, bool add) {
    ReviewWindow& w = window_;
    const std::string& text = edit.typed ? *edit.typed : edit.meant;
    if (edit.deletion || text.empty() || !w.addWordListTerm) return;
    const std::optional<Term> term =
        wordListTerm(edit, add, [this](const std::string& word) { return isDictionaryWord(word); });
    if (!term) return;
    if (add) {
        // The user asked for this term, so it is added without an offer, and the hook's answer
        // becomes the footer's notice.
        shared_.notice = w.addWordListTerm(term->first, term->second);
        w.refreshFooter();
        return;
    }
    if (w.wordListHeardAs) {
        if (const std::optional<std::vector<std::string>> listed = w.wordListHeardAs(term->first)) {
            // A term already listed is worth offering only for a new heard spelling. With "nigh
            // robey" listed for "Nairobi", a correction from "Nigh Robey" matches once lowercased
            // and offers nothing, while one from "nay robi" goes on to the offer.
            if (!term->second) return;
            const std::string wanted = Unicode::lowercased(*term->second);
            for (const std::string& spelling : *listed) {
                if (Unicode::lowercased(spelling) == wanted) return;
            }
        }
    }
    shared_.offeredTerm = term;
    w.refreshFooter();
}

void ReviewWordCommands::addOfferedTerm() {
    ReviewWindow& w = window_;
    if (!shared_.offeredTerm || !w.addWordListTerm) return;
    // Copied before the reset, which destroys the stored value. Clearing the offer before the hook
    // runs means it is taken up only once.
    const Term offered = *shared_.offeredTerm;
    shared_.offeredTerm.reset();
    shared_.notice = w.addWordListTerm(offered.first, offered.second);
    w.refreshFooter();
}

void ReviewWordCommands::dismissOfferedTerm() {
    shared_.offeredTerm.reset();
    window_.refreshFooter();
}

void ReviewWordCommands::showEditMessage(const std::optional<std::string>& message) {
    if (shared_.editBanner) shared_.editBanner->show(message);
}

}  // namespace auren
