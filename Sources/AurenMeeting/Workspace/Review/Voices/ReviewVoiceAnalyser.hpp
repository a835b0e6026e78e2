#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Workspace/Review/Voices/MeetingVoiceCache.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoicePass.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoices.hpp"

namespace auren {

class ReviewSession;

// The voice analysis of a review: the voice pass started over the shown
// turns (superseding the one before), its end taken in, stopped and
// forgotten; the shown speakers' voices matched again only when their inputs
// changed, kept in step with the shown labels and the snapshot; and the
// automatic merge of speakers whose voices match. It owns the voice work
// behind what the window shows (ReviewVoices); what it shows of it is the
// review's (its voice analysis, matches and voice problem). Made by its
// review and reached through it (ReviewSession::voiceAnalyser); the pass
// holds the review weakly. On the review's main executor.
class ReviewVoiceAnalyser {
public:
    explicit ReviewVoiceAnalyser(ReviewSession& session) : session_(session) {}
    ReviewVoiceAnalyser(const ReviewVoiceAnalyser&) = delete;
    ReviewVoiceAnalyser& operator=(const ReviewVoiceAnalyser&) = delete;

    // The voice pass and the voices it worked out.
    ReviewVoices& voices() noexcept { return voices_; }
    const ReviewVoices& voices() const noexcept { return voices_; }

    // ---- Starting and forgetting the analysis (ReviewVoiceAnalyser.cpp) ----

    // Drops the voices worked out (the engine's dropVoices) and, when voices
    // are analysed, the review is open, background work goes on, nothing
    // pauses it, no relabel is queued, there is a base extractor, and the
    // snapshot has a run, a projection and its audio, starts a pass over
    // ReviewVoices::passTurns grouped by track under a new voice cache epoch, shows
    // it running and calls onChange. Otherwise, or with no such turn, the
    // analysis stays off and onChange is not called.
    void startVoiceAnalysis();

    // Cancels the voice pass under way (finishing its cache epoch) and
    // forgets every voice worked out: the cache, the embeddings, the matches
    // and their key, the run; the analysis shows off. The body of the
    // engines' dropVoices.
    void forgetVoices();

    // ---- The voice pass and voice matching (ReviewVoiceAnalyserPass.cpp,
    // ReviewVoiceAnalyserMatching.cpp) -------------------------------------

    // The task of one voice pass, run on the main executor (the queue
    // engine's startVoicePass): for each group in order, the extractor asked
    // on the worker pool (cancelling the task cancels it), its answer stored
    // in `cache` under the pass's epoch (a failure stores nothing and is
    // kept as the pass's last error), then the review, while it exists and
    // its voices' epoch is still the pass's, shown `done` one more and told
    // (onChange). A cancelled pass, or one whose review went or moved on,
    // only finishes its cache epoch; a pass that went through its groups
    // finishes it, then calls voiceAnalysisEnded with its last error.
    static Task<void> voicePass(std::weak_ptr<ReviewSession> weak, std::shared_ptr<MeetingVoiceCache> cache,
                                ReviewVoicePass pass);
    // The end of the pass of `epoch`; nothing unless it is the voices' epoch and a
    // voice run is set. With a failure: no embeddings, the analysis failed
    // with its sentence, an error line; without: the embeddings of the shown
    // turns taken from the cache, ready, an info line. Then the matches
    // refreshed, the automatic merge considered and onChange.
    void voiceAnalysisEnded(std::int64_t epoch, std::exception_ptr failure);
    // Cancels the pass under way, finishes its cache epoch and sets the
    // epoch to 0, so that its late results are dropped; a running analysis
    // shows off, a ready or failed one stays. Nothing without a pass.
    void stopVoicePass();

    // Matches the shown speakers' voices when their inputs (VoiceMatchKey)
    // changed since the last matching; empty matches without a people store,
    // embeddings or the shown run's voices, or with a damaged journal.
    void refreshVoiceMatches();
    // After the shown labels changed, with a ready analysis of the shown run
    // on an open review: a new pass when a turn a pass would work out was
    // never asked for (a split or moved turn); else the embeddings of the
    // shown turns taken from the cache, the match key dropped when they
    // differ.
    void refreshVoicesForProjection();
    // Keeps the analysis in step with the snapshot: voices dropped once the
    // audio is deleted; on an open review a new pass when the run changed or
    // nothing was worked out (a failed pass is not retried).
    void updateVoiceAnalysis();

    // ---- The automatic merge (ReviewVoiceAnalyserMerge.cpp) ---------------

    // Merges speakers whose voices match once the review is quiet: nothing
    // unless armed; disarmed when automatic merging is off; kept armed
    // while the voice analysis is not ready, operations are queued or the
    // review is not editable. Otherwise disarmed, and with actions to make,
    // a task on the main executor (holding the review weakly) applies them
    // as one edit needing a complete journal, re-arming when the queue is
    // busy again; its failure is shown in voiceProblem.
    void considerAutoMerge();

private:
    ReviewSession& session_;
    ReviewVoices voices_;
};

}  // namespace auren
