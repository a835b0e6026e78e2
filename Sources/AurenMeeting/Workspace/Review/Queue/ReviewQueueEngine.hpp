#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewEngine.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"

namespace auren {

class ReviewSession;

// Carries out one operation of a review's edit queue on the session's main
// executor: returns once it succeeded, throws what it failed with.
using ReviewRunner = std::function<Task<void>(std::shared_ptr<ReviewSession>, std::shared_ptr<ReviewOperation>)>;

// The engine that runs a review's edit queue: one drain task at a time on
// the session's main executor, holding the session weakly between
// operations, takes the first operation that may run (while the labels are
// unread only those that run ahead), shows its status line, hands it to the
// runner it was made with, and finishes it: out of the queue, kept as
// unreloaded when saved but not reread, else given an undo entry when it
// leaves one, then its waiter woken with its outcome. A failure never stops the drain. When nothing may run it
// clears `draining` and asks for the voice analysis, the owed
// voice-sample sync and the automatic merge (ReviewVoiceAnalyser::considerAutoMerge).
//
// Its projection is the saved one with the display actions of every
// unreloaded and queued operation applied in order, an unreloaded
// operation's action skipped where the labels call it stale.
//
// Its projection recompute then brings the voices in step with the shown
// labels (ReviewVoiceAnalyser::refreshVoicesForProjection,
// refreshVoiceMatches). The voice pass and the sample sync it is asked for
// are the session's own parts' (ReviewVoiceAnalyser::voicePass,
// updateVoiceAnalysis, stopVoicePass; ReviewSampleSync::scheduleSampleSync,
// holdSampleSync, flushSamples).
class ReviewQueueEngine final : public ReviewEngine, public std::enable_shared_from_this<ReviewQueueEngine> {
public:
    // `runner`: carries out every operation; none fails every operation.
    static std::shared_ptr<ReviewQueueEngine> make(ReviewRunner runner = {});

    void startDraining(const std::shared_ptr<ReviewSession>& session) override;
    void recomputeProjection(ReviewSession& session) override;
    std::optional<std::string> activityText(const ReviewSession& session,
                                            const ReviewOperation& operation) const override;
    void holdSampleSync(ReviewSession& session) override;
    void scheduleSampleSync(ReviewSession& session) override;
    void dropVoices(ReviewSession& session) override;
    LaunchedTask<void> startVoicePass(const std::shared_ptr<ReviewSession>& session, ReviewVoicePass pass) override;
    void updateVoiceAnalysis(ReviewSession& session) override;
    void stopVoicePass(ReviewSession& session) override;
    Task<void> flushSamples(std::shared_ptr<ReviewSession> session) override;

    // A runner that carries out the operations the session has the bodies
    // of, a reload (ReviewLabelRereads::reloadLabels) and an export rewrite
    // (ReviewExportFiles::regenerate), and hands every other kind to `others` (failing
    // with noRunner without one).
    static ReviewRunner rereadRunner(ReviewRunner others = {});

    // The runner of a review in the app: the session carries out each
    // operation itself (ReviewSaves::run).
    static ReviewRunner sessionRunner();

    // The refusal of an operation run with no runner.
    static constexpr const char* noRunner = "This change cannot be saved from here.";

private:
    explicit ReviewQueueEngine(ReviewRunner runner) : runner_(std::move(runner)) {}

    static Task<void> runReread(ReviewRunner others, std::shared_ptr<ReviewSession> session,
                                std::shared_ptr<ReviewOperation> operation);
    // Holds the session while it runs the operation.
    static Task<void> runBySession(std::shared_ptr<ReviewSession> session, std::shared_ptr<ReviewOperation> operation);
    static Task<void> drain(std::weak_ptr<ReviewQueueEngine> engine, std::weak_ptr<ReviewSession> session);
    Task<void> run(std::shared_ptr<ReviewSession> session, std::shared_ptr<ReviewOperation> operation) const;
    // Out of the queue, an unreloaded or undo record, a failed undo's entry
    // put back, then the outcome.
    static void finish(ReviewSession& session, const std::shared_ptr<ReviewOperation>& operation,
                       std::exception_ptr error);
    // After an operation: the rest shown, the status line of the queue's
    // first operation when it still waits (none for an empty queue).
    void settled(ReviewSession& session);

    ReviewRunner runner_;
};

}  // namespace auren
