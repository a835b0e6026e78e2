#pragma once

#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/ReviewWord.hpp"

namespace auren {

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
    // The footer's actions on the first unsaved edit.
    void editUnsavedAgain();
    void dismissUnsaved();

private:
    ReviewWindow& window_;
};

}  // namespace auren
