// ReviewSession's voice analysis: starting a pass that supersedes the one
// before, and taking up the voice samples an
// earlier review of the meeting could not finish.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"

namespace auren {

// Every trace of the voices goes at once: the cached results, the held embeddings, the matches
// made from them and the progress shown. Ending on off matters, because updateVoiceAnalysis starts
// a new pass whenever it finds the analysis off.
void ReviewSession::forgetVoices() {
    State& state = state_;
    stopVoicePass();
    state.voiceCache->clear();
    voices_.forget();
    state.voiceMatches = {};
    state.voiceAnalysis = ReviewVoiceAnalysis::off();
}

// Voices are dropped before the conditions are checked, so a call that then finds it cannot run
// has still given up the earlier ones.
void ReviewSession::startVoiceAnalysis() {
    requireMainThread();
    engine_->dropVoices(*this);

    // Passing this test is also what makes it valid to dereference the snapshot's run and
    // projection below. A single open pause is enough to hold the pass back.
    const bool canRun = state_.analyseVoices && !state_.closed && !state_.backgroundStopped &&
                        state_.pauses.empty() && !editability().isRelabelling() && state_.baseExtractor &&
                        state_.snapshot.run && state_.snapshot.projection && !state_.snapshot.audioDeleted;
    if (!canRun) return;

    const SpeakerProjection& projection = *state_.snapshot.projection;
    std::map<std::string, std::vector<TurnRef>> byTrack;  // ascending track names
    std::size_t turnCount = 0;
    for (const ProjectedTurn& turn : ReviewVoices::passTurns(projection, *state_.snapshot.run)) {
        byTrack[turn.track].emplace_back(turn);
        ++turnCount;
    }
    if (byTrack.empty()) return;

    ReviewVoicePass pass{.extractor = state_.baseExtractor, .session = state_.session};
    for (auto& [track, turns] : byTrack) pass.groups.push_back({track, std::move(turns)});

    // The same epoch goes to the pass and to voices_, which ties both to this start in the cache.
    pass.epoch = state_.voiceCache->begin(state_.session, projection.runID);
    voices_.starting(pass.epoch, projection.runID);
    // Progress is counted in tracks, and the count is read here because the pass is moved away
    // below.
    const auto groups = static_cast<std::int64_t>(pass.groups.size());
    state_.voiceAnalysis = VoiceAnalysis::running(0, groups);
    log().info("Session %{public}s: working out the voices of %{public}ld turns on %{public}ld tracks",
               {state_.snapshot.manifest.id, std::to_string(turnCount), std::to_string(groups)});

    voices_.running(engine_->startVoicePass(shared_from_this(), std::move(pass)));
    if (state_.onChange) {
        const auto onChange = state_.onChange;  // a copy: the call may replace it
        onChange();
    }
}

}  // namespace auren
