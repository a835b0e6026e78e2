#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEdit.hpp"

namespace auren {

class ReviewSession;
class ReviewWindow;
struct ReviewWindowShared;

// The review window's word editing commands: the words typed in the turn
// list saved through its word edit coordinator, the word list's term offered
// (or added at once) after a saved edit, and the footer's actions on unsaved
// edits and on the offer. The window's side class; main thread only.
class ReviewWordCommands {
public:
    // A term for the word list and its often-heard-as spelling.
    using Term = std::pair<std::string, std::optional<std::string>>;
    using WordTest = std::function<bool(const std::string&)>;

    ReviewWordCommands(ReviewWindow& window, ReviewWindowShared& shared) : window_(window), shared_(shared) {}
    ReviewWordCommands(const ReviewWordCommands&) = delete;
    ReviewWordCommands& operator=(const ReviewWordCommands&) = delete;

    // The turn list's word field callbacks, bound to the window.
    void wire();
    // Saves typed words: queued on the session now, a failure handled by
    // the coordinator. `whileUnread`: queued even while a reload problem shows.
    void editWords(const std::vector<ReviewWord>& words, const std::string& text, bool addTerm,
                   const ReviewRevision& seen, bool whileUnread);
    // Word editing on or off: the list, the edit button and the banner.
    void setEditMode(bool on);
    // Ctrl+E and the edit button: on exactly when editing is off, allowed
    // and no save before a close runs; a beep when nothing changes.
    void toggleEditMode();
    // Whether words may be edited now: the review editable, nothing
    // blocking word edits and no save before a close running.
    bool wordEditingAllowed() const;
    // The menu of deleted words under the edit button; a beep with none.
    void restoreDeletedWords();
    // Brings back a segment's deleted words; a beep when words cannot be edited.
    void restoreDeleted(const std::string& segmentID);
    // Takes back the automatic fix shown at the word.
    void revertFix(const WordRef& ref);
    // The footer's actions on the first unsaved edit.
    void editUnsavedAgain();
    void dismissUnsaved();

    // After a saved edit: with `add` (Alt+Return) the term goes to the word
    // list at once and its notice shows; else it is offered in the footer,
    // unless the list already has it with this heard-as spelling (in any
    // case) or without one to add. Deletions and empty texts teach nothing.
    void offerTerm(const ReviewWordEdit& edit, bool add);
    // The term an edit teaches: with `add` the typed words as they are,
    // else only a term worth learning (an unknown, inner-capital or newly
    // capitalised word), with the heard words as its heard-as spelling when
    // the word list accepts them.
    static std::optional<Term> wordListTerm(const ReviewWordEdit& edit, bool add, const WordTest& isDictionaryWord);
    // The footer's actions on the offered term.
    void addOfferedTerm();
    void dismissOfferedTerm();

private:
    // The word field's message shown on the edit banner, when there is one.
    void showEditMessage(const std::optional<std::string>& message);
    void beep() const;
    bool isDictionaryWord(const std::string& word) const;
    static Task<void> reverted(std::weak_ptr<ReviewWindow> weak, std::shared_ptr<ReviewSession> review, WordRef ref);

    ReviewWindow& window_;
    ReviewWindowShared& shared_;
};

}  // namespace auren
