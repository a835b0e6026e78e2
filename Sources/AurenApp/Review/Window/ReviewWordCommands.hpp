#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenMeeting/Workspace/Review/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/ReviewWord.hpp"

namespace auren {

class ReviewSession;
class ReviewWindow;

// The review window's word editing commands: the words typed in the turn
// list saved through its word edit coordinator, and the footer's actions on
// unsaved edits. The window's side class; main thread only.
class ReviewWordCommands {
public:
    explicit ReviewWordCommands(ReviewWindow& window) : window_(window) {}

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

private:
    void beep() const;
    static Task<void> reverted(std::weak_ptr<ReviewWindow> weak, std::shared_ptr<ReviewSession> review, WordRef ref);

    ReviewWindow& window_;
};

}  // namespace auren
