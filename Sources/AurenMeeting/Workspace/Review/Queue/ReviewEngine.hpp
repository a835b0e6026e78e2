#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoicePass.hpp"

namespace auren {

class ReviewOperation;
class ReviewSession;

// What a review's edit queue asks of the engine that runs it: the calls the
// review model makes when it queues an operation or changes what voice work
// is owed. Everything here runs on the review's main executor, on the
// session it is handed.
class ReviewEngine {
public:
    virtual ~ReviewEngine() = default;

    // Launches the drain loop on the session's main executor (never runs it
    // inside this call). The session has set `draining` already; the loop
    // runs the queued operations one at a time, in queue order, finishing
    // each, and clears `draining` once none can run.
    virtual void startDraining(const std::shared_ptr<ReviewSession>& session) = 0;

    // Rebuilds the shown projection from the saved one with the optimistic
    // actions of the unreloaded and queued operations applied, in order
    // (through ReviewSession::show, so that the refusal answers go too).
    virtual void recomputeProjection(ReviewSession& session) = 0;

    // The status line while `operation` waits or runs; none when it shows
    // nothing there.
    virtual std::optional<std::string> activityText(const ReviewSession& session,
                                                    const ReviewOperation& operation) const = 0;

    // Postpones the owed voice-sample sync while edits are queued.
    virtual void holdSampleSync(ReviewSession& session) = 0;
    // Starts the delayed voice-sample sync when one is owed and may run.
    virtual void scheduleSampleSync(ReviewSession& session) = 0;

    // Stops the voice pass and forgets every voice worked out.
    virtual void dropVoices(ReviewSession& session) = 0;
    // Launches `pass` on the session's main executor (never runs it inside
    // this call) as a task that holds the session weakly, and returns it for
    // the session's voices to keep as their running pass. The pass asks the
    // extractor for each group in order, stores each answer in the session's
    // voice cache under the pass's epoch, and touches the session only while
    // its voices' epoch is still the pass's.
    virtual LaunchedTask<void> startVoicePass(const std::shared_ptr<ReviewSession>& session,
                                              ReviewVoicePass pass) = 0;

    // What pausing, resuming and closing the review ask for besides; an
    // engine that does no such work keeps these as they are (nothing).
    // Starts the voice analysis again when it may run and is owed.
    virtual void updateVoiceAnalysis(ReviewSession&) {}
    // Stops the voice pass for good (closing).
    virtual void stopVoicePass(ReviewSession&) {}
    // Runs the owed voice-sample work to its end (closing).
    virtual Task<void> flushSamples(std::shared_ptr<ReviewSession>) { co_return; }
};

}  // namespace auren
