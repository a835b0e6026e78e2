/*
 * Picks the turns a voice pass should work out and keeps the state of that pass and its results. A
 * pass goes through starting and running, then ends in passEnded or stopPass; both clear the task,
 * but only stopPass closes the cache epoch here.
 */
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoices.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

namespace auren {

namespace {

// A turn this short or longer is long enough to work its voice out; the
// margin below 2 s keeps a 2-second turn whose times do not add up exactly.
constexpr double shortestVoiceTurnSeconds = 1.999999999;

bool labelledByDiarization(const DiarizationRun& run, const std::string& track) {
    return std::any_of(run.tracks.begin(), run.tracks.end(), [&](const TrackDiarization& labelled) {
        return labelled.track == track && std::holds_alternative<TrackPolicy::Diarized>(labelled.policy.value);
    });
}

}  // namespace

std::vector<ProjectedTurn> ReviewVoices::passTurns(const SpeakerProjection& projection, const DiarizationRun& run) {
    const bool mic = labelledByDiarization(run, "mic");
    const bool system = labelledByDiarization(run, "system");
    std::vector<ProjectedTurn> turns;
    for (const ProjectedTurn& turn : projection.turns) {
        if (!((turn.track == "mic" && mic) || (turn.track == "system" && system))) continue;
        if (turn.modified) continue;
        // Needed before the length test: a NaN time makes that comparison false, which would let
        // the turn through.
        if (!std::isfinite(turn.start) || !std::isfinite(turn.end)) continue;
        if (turn.end - turn.start < shortestVoiceTurnSeconds) continue;
        turns.push_back(turn);
    }
    return turns;
}

void ReviewVoices::starting(std::int64_t epoch, std::string runID) {
    epoch_ = epoch;
    runID_ = std::move(runID);
}

void ReviewVoices::passEnded() {
    task_.reset();
    // Without a key the next matching cannot be taken as still good, so it uses the voices this
    // pass added.
    matchKey_.reset();
}

// To await the cancelled task, call keepStopped first, as task_ is empty afterwards. The run and
// embeddings stay.
bool ReviewVoices::stopPass(MeetingVoiceCache& cache) {
    if (!task_) return false;
    task_->cancel();
    task_.reset();
    // The cache needs the pass's own epoch, so this comes before the reset to 0.
    cache.finish(epoch_);
    epoch_ = 0;
    return true;
}

void ReviewVoices::forget() {
    embeddings_.clear();
    matchKey_.reset();
    runID_.reset();
}

}  // namespace auren
