// A review merging speakers whose voices all but match, once the review
// is quiet after the user linked speakers to people.

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewSaveRules.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

namespace {

Task<void> mergeMatchingVoices(std::weak_ptr<ReviewSession> weak) {
    // Held from here on, as the edit it queues holds it while it saves.
    const std::shared_ptr<ReviewSession> session = weak.lock();
    if (!session) co_return;
    auto& state = session->state();
    if (!session->editQueue().operations().empty()) {
        session->voiceAnalyser().voices().arm();
        co_return;
    }
    std::vector<SpeakerEditAction> actions = session->suggestions().autoMergeActions();
    if (actions.empty()) co_return;
    ReviewSession::log().info("Session %{public}s: merging speakers with a matching voice (%{public}ld actions)",
                              {state.snapshot.manifest.id, std::to_string(actions.size())});
    std::exception_ptr failure;
    try {
        co_await session->speakerEdits().apply(std::move(actions), true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    state.voiceProblem = std::string(ReviewSaveRules::mergeFailed) + errorDescription(failure);
    if (const auto onChange = state.onChange) onChange();
}

}  // namespace

void ReviewVoiceAnalyser::considerAutoMerge() {
    session_.requireMainThread();
    if (!voices_.mergeArmed()) return;
    if (!session_.state().autoMergeVoices) {
        voices_.disarm();
        return;
    }
    if (!session_.state().voiceAnalysis.isReady()) return;
    if (!session_.editQueue().operations().empty() || !session_.editability().isEditable()) return;
    voices_.disarm();
    if (session_.suggestions().autoMergeActions().empty()) return;
    launch(session_.main(), mergeMatchingVoices(session_.weak_from_this()));
}

}  // namespace auren
