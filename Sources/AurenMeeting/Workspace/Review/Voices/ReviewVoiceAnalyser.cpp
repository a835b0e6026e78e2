// A review's voice analysis: starting a pass that supersedes the one
// before, and forgetting every voice worked out.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

// The pass is stopped first because stopVoicePass needs the pass and epoch that voices_ still
// holds. With the epoch at 0, a group that finishes late fails the epoch check in voicePass and
// cannot bring voices back.
void ReviewVoiceAnalyser::forgetVoices() {
    ReviewSession::State& state = session_.state();
    stopVoicePass();
    state.voiceCache->clear();
    voices_.forget();
    state.voiceMatches = {};
    state.voiceAnalysis = ReviewVoiceAnalysis::off();
}

void ReviewVoiceAnalyser::startVoiceAnalysis() {
    session_.requireMainThread();
    // This comes before the conditions are tested, so a call that cannot start a pass still
    // discards the old voices and leaves the analysis off.
    session_.engine()->dropVoices(session_);

    const bool canRun = session_.state().analyseVoices && !session_.editQueue().closed() && !session_.state().backgroundStopped &&
                        session_.editQueue().pauses().empty() && !session_.editability().isRelabelling() && session_.state().baseExtractor &&
                        session_.state().snapshot.run && session_.state().snapshot.projection && !session_.state().snapshot.audioDeleted;
    if (!canRun) return;

    const SpeakerProjection& projection = *session_.state().snapshot.projection;
    // Each track becomes one group, which is one extractor call and one step of progress: five
    // turns on two tracks show 0 of 2, then 1 of 2 and 2 of 2.
    std::map<std::string, std::vector<TurnRef>> byTrack;  // ascending track names
    std::size_t turnCount = 0;
    for (const ProjectedTurn& turn : ReviewVoices::passTurns(projection, *session_.state().snapshot.run)) {
        byTrack[turn.track].emplace_back(turn);
        ++turnCount;
    }
    if (byTrack.empty()) return;

    ReviewVoicePass pass{.extractor = session_.state().baseExtractor, .session = session_.state().session};
    for (auto& [track, turns] : byTrack) pass.groups.push_back({track, std::move(turns)});

    pass.epoch = session_.state().voiceCache->begin(session_.state().session, projection.runID);
    // The epoch must be in voices_ before the pass runs, since voicePass compares the two after
    // each group and gives up when they differ.
    voices_.starting(pass.epoch, projection.runID);
    // Counted here because the pass is moved into the engine call below, while the log line still
    // needs the number.
    const auto groups = static_cast<std::int64_t>(pass.groups.size());
    session_.state().voiceAnalysis = ReviewVoiceAnalysis::running(0, groups);
    session_.log().info("Session %{public}s: working out the voices of %{public}ld turns on %{public}ld tracks",
               {session_.state().snapshot.manifest.id, std::to_string(turnCount), std::to_string(groups)});

    voices_.running(session_.engine()->startVoicePass(session_.shared_from_this(), std::move(pass)));
    if (session_.state().onChange) {
        const auto onChange = session_.state().onChange;  // a copy: the call may replace it
        onChange();
    }
}

}  // namespace auren
