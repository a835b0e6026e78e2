/*
 * Connects the review window's views to the commands that answer them, once the views exist. A
 * view's callback goes through a weak reference to the window and then either straight to a window
 * method, to one of the window's parts, or as a command handed to perform, which gives it the
 * session to change. Questions that need an answer at once go the other way: the word editor and
 * turn list read the session directly, and the session asks the sidebar which speaker is being
 * named. The word commands, playback controls and joins wire their own callbacks, called from
 * here.
 */
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <optional>
#include <string>
#include <vector>

#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/ReviewExport.hpp"
#include "AurenApp/Review/Window/ReviewJoins.hpp"
#include "AurenApp/Review/Window/ReviewPlaybackControls.hpp"
#include "AurenApp/Review/Window/ReviewScreenText.hpp"
#include "AurenApp/Review/Window/ReviewSpeakerCommands.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Review/Window/ReviewWindowShared.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"
#include "AurenMeeting/Workspace/People/ProfileTarget.hpp"

namespace auren {

// Runs `command` on the window while it exists.
template <class Command>
static auto ifReviewWindowLives(std::weak_ptr<ReviewWindow> weak, Command command) {
    // The result of the command is dropped, so this suits only callbacks that return nothing;
    // those that must answer lock their weak pointer by hand and choose a value for a missing
    // owner. Arguments reach the command as lvalues, never moved from.
    return [weak = std::move(weak), command = std::move(command)](auto&&... arguments) {
        // The locked pointer lasts until the command returns, so a command that closes the window
        // cannot destroy it halfway through.
        if (const auto self = weak.lock()) command(*self, arguments...);
    };
}

// The turn list and sidebar are dereferenced without a test, so both must be in the shared state
// before this runs. The window must also already be owned by a shared pointer: otherwise
// weak_from_this gives an empty pointer and the callbacks guarded by it would do nothing.
void ReviewWindow::wire() {
    const std::weak_ptr<ReviewWindow> weak = weak_from_this();
    TurnListView& list = *shared_->turnList;
    SpeakerSidebarView& sidebar = *shared_->sidebar;

    // The turn list: its selection and the search over it.
    list.onSelectionChange = ifReviewWindowLives(weak, [](ReviewWindow& self) { self.refreshToolbar(); });
    // The new text is ignored here; controlTextDidChange takes no argument and has to find the
    // query itself.
    const auto searched = ifReviewWindowLives(weak, [](ReviewWindow& self, const QString&) {
        self.controlTextDidChange();
    });
    QObject::connect(shared_->searchField, &QLineEdit::textChanged, shared_->searchField, searched);

    // The word field's saves.
    wordCommands().wire();

    // The turn list's speaker choices and digits.
    list.onAcceptHint = ifReviewWindowLives(weak, [](ReviewWindow& self, const std::string& turnID) {
        // The turn ID is copied into the command because the callback's argument is only a
        // reference, while the command returns work that can finish after the callback has ended.
        // The other commands given to perform copy their arguments for the same reason.
        self.perform([turnID](std::shared_ptr<ReviewSession> review) {
            return review->speakerEdits().acceptTurnHint(turnID);
        });
    });
    list.onAssign = ifReviewWindowLives(weak, [](ReviewWindow& self, const std::vector<std::string>& turns,
                                                 const ReviewAssignTarget& target) {
        self.perform([turns, target](std::shared_ptr<ReviewSession> review) {
            return review->speakerEdits().assign(turns, target);
        });
    });
    list.onNewSpeaker = ifReviewWindowLives(weak, [](ReviewWindow& self, const std::vector<std::string>& turns) {
        self.speakerCommands().newSpeaker(turns);
    });
    list.table().onDigit = ifReviewWindowLives(weak, [](ReviewWindow& self, int digit) {
        self.speakerCommands().assignSelection(digit);
    });

    // A word to edit outside word-editing mode turns the mode on, when words
    // may be edited.
    list.onRequestEditing = ifReviewWindowLives(weak, [](ReviewWindow& self) {
        const ReviewEditability editability = self.review_->editability();
        // setEditMode makes no check of its own, so permission is tested before it is called.
        if (editability.isEditable() && !editability.wordEditingBlocked()) self.wordCommands().setEditMode(true);
    });

    // What the word field and the word menus ask of the session: answered
    // at once from the session, held weakly so that views a host keeps
    // after the window never keep the session alive.
    const std::weak_ptr<ReviewSession> session = review_;
    // Keeps the order of the words, one reference for each, since the session is asked about
    // references and not about the words as drawn.
    const auto refsOf = [](const std::vector<ReviewWord>& words) {
        std::vector<WordRef> refs;
        refs.reserve(words.size());
        for (const ReviewWord& word : words) refs.push_back(word.ref);
        return refs;
    };
    TurnWordEditor& editor = list.wordEditor();
    editor.editText = [session, refsOf](const std::vector<ReviewWord>& words) -> std::optional<std::string> {
        const auto review = session.lock();
        // With the session gone there is no text to edit, which the editor sees as an empty
        // optional.
        return review ? review->shown().shownText(refsOf(words)) : std::nullopt;
    };
    editor.editRefusal = [session, refsOf](const std::vector<ReviewWord>& words) -> std::optional<std::string> {
        const auto review = session.lock();
        return review ? review->wordRefusals().wordEditRefusal(refsOf(words)) : std::nullopt;
    };
    list.revertRefusal = [session](const WordRef& ref) -> std::optional<std::string> {
        const auto review = session.lock();
        return review ? review->wordRefusals().revertRefusal(ref) : std::nullopt;
    };
    list.deletedWords = [session](const std::string& turnID) {
        const auto review = session.lock();
        // Here a missing session reads the same as a turn with no deleted words: an empty list.
        return review ? review->wordEdits().deletedWords(turnID) : std::vector<ReviewDeletedWords>{};
    };

    // The playback bar, the next uncertain turn and the split button.
    playback().wire();

    // The turn list's joins and splits, and the split sheet.
    joins().wire();

    // The speakers sidebar.
    sidebar.onName = ifReviewWindowLives(weak, [](ReviewWindow& self, const std::string& speakerID,
                                                  const std::string& name) {
        // The callback gives the speaker first, setName takes the name first. Both are strings, so
        // a swap would still compile.
        self.perform([name, speakerID](std::shared_ptr<ReviewSession> review) {
            return review->speakerEdits().setName(name, speakerID);
        });
    });
    const auto link = ifReviewWindowLives(weak, [](ReviewWindow& self, const std::string& speakerID,
                                                   const std::string& personID) {
        self.perform([speakerID, personID](std::shared_ptr<ReviewSession> review) {
            return review->speakerEdits().link(speakerID, ProfileTarget::existing(personID));
        });
    });
    // Picking a person and confirming a suggested one end in the same edit, a link to an existing
    // profile, so both callbacks share one function.
    sidebar.onPickPerson = link;
    sidebar.onConfirm = link;
    sidebar.onPlaySamples = ifReviewWindowLives(weak, [](ReviewWindow& self, const std::string& speakerID) {
        // A request made before the player is ready is dropped, not kept for later.
        if (self.player_->state() != ReviewPlayer::State::ready()) return;
        // Noted before the clips are gathered, so it happens even when the speaker has no sample
        // clips.
        self.playback().notePlayed();
        std::vector<ReviewPlayer::Clip> clips;
        for (const ReviewSession::Clip& clip : self.review_->shown().sampleClips(speakerID)) {
            clips.push_back({clip.start, clip.end});
        }
        self.player_->play(clips);
    });
    sidebar.onMarkSelf = ifReviewWindowLives(weak, [](ReviewWindow& self, const std::string& speakerID) {
        self.perform([speakerID](std::shared_ptr<ReviewSession> review) {
            return review->speakerEdits().markSelf(speakerID);
        });
    });
    sidebar.onMerge = ifReviewWindowLives(weak, [](ReviewWindow& self, const std::string& speakerID,
                                                   const std::string& into) {
        self.perform([speakerID, into](std::shared_ptr<ReviewSession> review) {
            return review->speakerEdits().merge(speakerID, into);
        });
    });
    sidebar.onReject = ifReviewWindowLives(weak, [](ReviewWindow& self, const std::string& speakerID,
                                                    const std::optional<std::string>& personID) {
        // The person may be absent; the empty optional is passed on as it is for rejectSuggestion
        // to interpret.
        self.perform([speakerID, personID](std::shared_ptr<ReviewSession> review) {
            return review->speakerEdits().rejectSuggestion(speakerID, personID);
        });
    });
    sidebar.onConfirmAll = ifReviewWindowLives(weak, [](ReviewWindow& self) {
        self.speakerCommands().confirmAll();
    });
    // The session keeps this callback and the window keeps the session, so a strong pointer to the
    // window here would form a cycle and neither would be freed. The sidebar is tested at each
    // call because its QPointer turns null when the view is deleted.
    review_->setSpeakerBeingNamed([weak]() -> std::optional<std::string> {
        const auto self = weak.lock();
        if (!self || !self->shared_->sidebar) return std::nullopt;
        return self->shared_->sidebar->focusedSpeakerID();
    });

    // The export menu: the transcript saved to a file or copied.
    auto* exportMenu = new QMenu(shared_->exportPopUp);
    QObject::connect(exportMenu->addAction(QStringLiteral("Save As\u2026")), &QAction::triggered, exportMenu,
                     ifReviewWindowLives(weak, [](ReviewWindow& self, bool) { ReviewExport(self).saveAs(); }));
    QObject::connect(exportMenu->addAction(QStringLiteral("Copy as Markdown")), &QAction::triggered, exportMenu,
                     ifReviewWindowLives(weak, [](ReviewWindow& self, bool) { ReviewExport(self).copyMarkdown(); }));
    // setMenu does not take ownership of the menu; the button owns it only because it was given as
    // the menu's parent above.
    shared_->exportPopUp->setMenu(exportMenu);

    // The screen text panel.
    QObject::connect(shared_->screenTextButton, &QPushButton::clicked, shared_->screenTextButton,
                     ifReviewWindowLives(weak, [](ReviewWindow& self, bool) { self.screenText().showScreenText(); }));
}

}  // namespace auren
