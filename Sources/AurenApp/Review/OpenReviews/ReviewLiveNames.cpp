/*
 * Carries names given during recording into the review, by sending each as an ordinary naming
 * operation to the session.
 */
#include "AurenApp/Review/OpenReviews/ReviewLiveNames.hpp"

#include <memory>
#include <utility>

#include "AurenAppModel/Review/Window/LiveNamedSpeakers.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

void ReviewLiveNames::nameAgain(ReviewWindow& review) {
    ReviewSession& session = *review.review();
    const ReviewSession::State& state = session.state();
    if (!state.profiles || !state.projection || !session.editability().isEditable()) return;
    // Taken by value so that the operation owns its strings and refers to nothing in this loop,
    // whenever it is run.
    for (LiveNamedSpeakers::Named named : LiveNamedSpeakers::unlinked(*state.projection, state.snapshot.journal.edits)) {
        review.perform([named = std::move(named)](std::shared_ptr<ReviewSession> reviewed) {
            return reviewed->speakerEdits().setName(named.name, named.speakerID);
        });
    }
}

}  // namespace auren
