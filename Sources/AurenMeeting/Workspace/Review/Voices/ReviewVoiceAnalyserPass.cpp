// A review's voice pass: the task that works out the voices of the
// pass's turns track by track, its end, stopping it, and the status line
// it shows.

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

// The review is locked only briefly after each group, so a long extraction does not keep it alive.
// The cache is held strongly instead, which lets every exit finish the epoch even when the review
// is gone.
Task<void> ReviewVoiceAnalyser::voicePass(std::weak_ptr<ReviewSession> weak, std::shared_ptr<MeetingVoiceCache> cache,
                                    ReviewVoicePass pass) {
    const std::stop_token stop = co_await currentToken();
    const auto total = static_cast<std::int64_t>(pass.groups.size());
    std::exception_ptr lastError;
    for (std::int64_t index = 0; index < total; ++index) {
        const ReviewVoicePass::Group& group = pass.groups[static_cast<std::size_t>(index)];
        std::optional<std::vector<TurnEmbedding>> embeddings;
        bool cancelled = false;
        try {
            // The lambda owns copies of the group's track and turns, so the work on the pool does
            // not refer to this coroutine's pass.
            embeddings = co_await ReviewOffload::cancellable([extractor = pass.extractor, session = pass.session,
                                               track = group.track, turns = group.turns](std::stop_token token) {
                return extractor->turnEmbeddings(session, track, turns, token);
            });
        } catch (const CancellationError&) {
            cancelled = true;
        } catch (...) {
            // A cancelled extraction may surface as some other exception, so the task's own stop
            // token decides whether this was a cancellation or a real failure.
            cancelled = stop.stop_requested();
            // The loop goes on after a failure and a later error replaces an earlier one. With
            // three groups of which the second fails, the first and third are stored, progress
            // still reaches 3 of 3, and the pass then ends as failed.
            if (!cancelled) lastError = std::current_exception();
        }
        if (cancelled) {
            cache->finish(pass.epoch);
            co_return;
        }
        if (embeddings) cache->store(*embeddings, group.turns, group.track, pass.epoch);

        const std::shared_ptr<ReviewSession> review = weak.lock();
        // The epoch differs once stopVoicePass has set it to 0 or a newer pass has begun; progress
        // from this pass would then overwrite the state of its successor.
        if (!review || review->voiceAnalyser().voices_.epoch() != pass.epoch) {
            cache->finish(pass.epoch);
            co_return;
        }
        review->state().voiceAnalysis = ReviewVoiceAnalysis::running(index + 1, total);
        if (const auto onChange = review->state().onChange) onChange();
    }
    cache->finish(pass.epoch);
    if (const std::shared_ptr<ReviewSession> review = weak.lock()) review->voiceAnalyser().voiceAnalysisEnded(pass.epoch, lastError);
}

void ReviewVoiceAnalyser::voiceAnalysisEnded(std::int64_t epoch, std::exception_ptr failure) {
    session_.requireMainThread();
    // Checked again although voicePass compares epochs after each group, because the onChange call
    // that follows the last comparison can itself stop the pass or start another.
    if (epoch != voices_.epoch() || !voices_.runID()) return;
    voices_.passEnded();
    const std::string& sessionID = session_.state().snapshot.manifest.id;
    if (failure) {
        // With no embeddings, refreshVoiceMatches below empties the matches. The automatic merge
        // stays armed, since considerAutoMerge returns while the analysis is not ready.
        voices_.setEmbeddings({});
        session_.state().voiceAnalysis = ReviewVoiceAnalysis::failed(errorDescription(failure));
        session_.log().error("Session %{public}s: voices not worked out (%{public}s)",
                    {sessionID, ProcessSpawner::logCategory(failure)});
    } else {
        std::vector<TurnRef> turns;
        // The turns shown now are used, not those the pass began with, as labels may have been
        // edited while it ran. Without a projection the list stays empty.
        if (session_.state().projection) {
            for (const ProjectedTurn& turn : session_.state().projection->turns) turns.emplace_back(turn);
        }
        voices_.setEmbeddings(session_.state().voiceCache->embeddings(*voices_.runID(), turns));
        session_.state().voiceAnalysis = ReviewVoiceAnalysis::ready();
        session_.log().info("Session %{public}s: voices worked out for %{public}ld of %{public}ld turns",
                   {sessionID, std::to_string(voices_.embeddings().size()),
                    std::to_string(session_.state().voiceCache->coveredTurns())});
    }
    // The analysis state and embeddings must be set before these two calls, which read them, and
    // onChange comes last so that the window sees the finished result.
    refreshVoiceMatches();
    considerAutoMerge();
    if (const auto onChange = session_.state().onChange) onChange();
}

void ReviewVoiceAnalyser::stopVoicePass() {
    session_.requireMainThread();
    if (!voices_.stopPass(*session_.state().voiceCache)) return;
    // Only a running analysis is turned off: a ready or failed one describes a pass that already
    // ended, and its result still stands.
    if (session_.state().voiceAnalysis.isRunning()) session_.state().voiceAnalysis = ReviewVoiceAnalysis::off();
}

}  // namespace auren
