#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/TurnEmbedding.hpp"
#include "AurenMeeting/Workspace/Review/Voices/MeetingVoiceCache.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoiceMatchKey.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// The voice work of a review behind what the window shows of it: the pass
// running (its task and cache epoch), the run whose voices were worked out
// and the turn voices taken from the cache for the shown turns, the inputs
// of the last matching, a stopped pass a relabel or a pause awaits, and
// whether a voice merge is armed. Its owner launches the pass and hands it
// over. On the review's main executor.
class ReviewVoices {
public:
    // The turns a voice pass works out: those of the projection on the
    // tracks "mic" and "system" that `run` labelled by diarization, not
    // modified, with finite times and at least 1.999999999 s long; in
    // projection order.
    static std::vector<ProjectedTurn> passTurns(const SpeakerProjection& projection, const DiarizationRun& run);

    // The task of the pass running now; none between passes.
    const std::optional<LaunchedTask<void>>& task() const noexcept { return task_; }
    // The running pass's cache epoch; 0 once stopped.
    std::int64_t epoch() const noexcept { return epoch_; }
    // The labelling run the voices are worked out on.
    const std::optional<std::string>& runID() const noexcept { return runID_; }
    // The voices of the shown turns, by turn id.
    const std::map<std::string, TurnEmbedding>& embeddings() const noexcept { return embeddings_; }
    // The inputs of the last matching; none: match again.
    const std::optional<ReviewVoiceMatchKey>& matchKey() const noexcept { return matchKey_; }
    // A stopped pass, awaited before a relabel or a pause goes on.
    const std::optional<LaunchedTask<void>>& stoppedPass() const noexcept { return stoppedPass_; }
    bool mergeArmed() const noexcept { return mergeArmed_; }

    // A pass under the cache's `epoch` starts on `runID`'s turns.
    void starting(std::int64_t epoch, std::string runID);
    void running(LaunchedTask<void> task) { task_ = std::move(task); }
    // The running pass went through its groups: its task forgotten, the
    // match key dropped.
    void passEnded();
    // Cancels the running pass, finishes its epoch in `cache` and sets the
    // epoch to 0; false without a pass.
    bool stopPass(MeetingVoiceCache& cache);
    // Keeps the running pass (none: none) to be awaited as the stopped one.
    void keepStopped() { stoppedPass_ = task_; }
    void stoppedEnded() { stoppedPass_.reset(); }
    // The voices forgotten: the embeddings, the match key and the run.
    void forget();

    void setRunID(std::optional<std::string> runID) { runID_ = std::move(runID); }
    void setEmbeddings(std::map<std::string, TurnEmbedding> embeddings) { embeddings_ = std::move(embeddings); }
    void matched(ReviewVoiceMatchKey key) { matchKey_ = std::move(key); }
    void forgetMatchKey() { matchKey_.reset(); }
    void arm() { mergeArmed_ = true; }
    void disarm() { mergeArmed_ = false; }

private:
    std::optional<LaunchedTask<void>> task_;
    std::int64_t epoch_ = 0;
    std::optional<std::string> runID_;
    std::map<std::string, TurnEmbedding> embeddings_;
    std::optional<ReviewVoiceMatchKey> matchKey_;
    std::optional<LaunchedTask<void>> stoppedPass_;
    bool mergeArmed_ = false;
};

}  // namespace auren
