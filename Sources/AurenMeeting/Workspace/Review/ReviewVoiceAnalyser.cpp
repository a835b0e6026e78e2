// A review's voice analysis: starting a pass that supersedes the one
// before, and forgetting every voice worked out.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"

namespace auren {

// Works on the session's own state while voices_ belongs to the analyser, so both sides have to be
// reset together; leaving either would keep embeddings or matches of voices that the cleared cache
// no longer holds.
void ReviewVoiceAnalyser::forgetVoices() {
    ReviewSession::State& state = session_.state_;
    stopVoicePass();
    state.voiceCache->clear();
    voices_.forget();
    state.voiceMatches = {};
    state.voiceAnalysis = ReviewVoiceAnalysis::off();
}

// Hands the pass to the session's engine and returns; the results are not awaited here. The
// session must be owned by a shared_ptr, since shared_from_this throws otherwise.
void ReviewVoiceAnalyser::startVoiceAnalysis() {
    session_.requireMainThread();
    session_.engine_->dropVoices(session_);

    // Whether the review is closed or paused is asked of the edit queue, the rest of the session's
    // state.
    const bool canRun = session_.state_.analyseVoices && !session_.editQueue_.closed() && !session_.state_.backgroundStopped &&
                        session_.editQueue_.pauses().empty() && !session_.editability().isRelabelling() && session_.state_.baseExtractor &&
                        session_.state_.snapshot.run && session_.state_.snapshot.projection && !session_.state_.snapshot.audioDeleted;
    if (!canRun) return;

    const SpeakerProjection& projection = *session_.state_.snapshot.projection;
    std::map<std::string, std::vector<TurnRef>> byTrack;  // ascending track names
    std::size_t turnCount = 0;
    // Turns on tracks a, b, a give two groups, a with two turns and b with one, and a turnCount of
    // 3. Within a group the order of passTurns is kept.
    for (const ProjectedTurn& turn : ReviewVoices::passTurns(projection, *session_.state_.snapshot.run)) {
        byTrack[turn.track].emplace_back(turn);
        ++turnCount;
    }
    // Leaves before an epoch is begun, so nothing is shown as running and onChange is not called.
    if (byTrack.empty()) return;

    ReviewVoicePass pass{.extractor = session_.state_.baseExtractor, .session = session_.state_.session};
    for (auto& [track, turns] : byTrack) pass.groups.push_back({track, std::move(turns)});

    pass.epoch = session_.state_.voiceCache->begin(session_.state_.session, projection.runID);
    voices_.starting(pass.epoch, projection.runID);
    const auto groups = static_cast<std::int64_t>(pass.groups.size());
    // Set before the pass starts and before onChange, so a listener called below finds the
    // analysis already begun, at 0 of the groups.
    session_.state_.voiceAnalysis = ReviewVoiceAnalysis::running(0, groups);
    session_.log().info("Session %{public}s: working out the voices of %{public}ld turns on %{public}ld tracks",
               {session_.state_.snapshot.manifest.id, std::to_string(turnCount), std::to_string(groups)});

    voices_.running(session_.engine_->startVoicePass(session_.shared_from_this(), std::move(pass)));
    if (session_.state_.onChange) {
        const auto onChange = session_.state_.onChange;  // a copy: the call may replace it
        onChange();
    }
}

}  // namespace auren
