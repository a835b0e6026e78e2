#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewFailedWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewShownTurns.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// What the operations of a review's queue show before they are saved,
// whether one may run while the labels are unread, and the word edits still
// unsaved or failed at closing. A view of the review as
// it is when made: the review makes one on its main executor with what it
// reads; it is used there at once and never kept.
class ReviewQueueDisplay {
public:
    // What it reads of the review.
    struct Reads {
        const std::vector<std::shared_ptr<ReviewOperation>>& queue;  // queued and running, in order
        const std::optional<SpeakerProjection>& savedProjection;     // without optimistic actions
        const SpeakerSessionSnapshot& snapshot;                      // the read model last adopted
        ReviewShownTurns shown;                                      // resolves an action's turn ids
        // The word edits queued when closing began, and the one refused then.
        const std::vector<std::shared_ptr<ReviewOperation>>& closingWordEdits;
        const std::optional<ReviewFailedWordEdit>& refusedAtClose;
    };

    explicit ReviewQueueDisplay(Reads reads) : reads_(std::move(reads)) {}

    // An action an operation shows before it is saved, with its edit id.
    using DisplayAction = std::pair<SpeakerEditAction, std::string>;
    // What the operation adds to the shown labels: nothing once superseded
    // (unless saved but not reread); a speaker edit's optimistic actions
    // with their ids, turn ids resolved, unless undone; an undo of an
    // operation still queued or running and not superseded nothing, of
    // any other operation or a saved entry the reverts of its batches,
    // each under a new id on every call; the other kinds nothing.
    std::vector<DisplayAction> displayActions(const ReviewOperation& operation) const;
    // The reverts an undo of these batches writes, worked out from the saved
    // labels and the snapshot's journal (ReviewQueueRules::reverts).
    std::vector<SpeakerEditAction> reverts(const std::vector<std::string>& batches) const;
    // Whether the operation may run while the labels are unread
    // (ReviewQueueRules::runsAhead over the queue).
    bool runsAhead(const ReviewOperation& operation) const;

    // What was typed of the word edits still queued or running, in queue
    // order (see typed).
    std::vector<std::string> unsavedWordEdits() const;
    // The word edits of closing that failed (not cancelled, not saved), in
    // order, with their sentences; then the edit refused at closing.
    std::vector<ReviewFailedWordEdit> failedWordEditsAtClose() const;

private:
    Reads reads_;
};

}  // namespace auren
