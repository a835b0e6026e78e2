#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"
#include "AurenMeeting/Workspace/Review/Voices/PendingVoiceSamples.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewEnrollRequest.hpp"
#include "AurenMeeting/Workspace/Review/Voices/ReviewVoiceSamples.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

class ReviewSession;

// The voice-sample sync of a review: one background sync of the people's
// voice samples after a quiet period, never two at once, held while edits
// are queued or a maintenance command holds the review, run to its end at
// close and recorded for the next review when the app quits. It owns what
// is owed (ReviewVoiceSamples). Made by its review and reached through it
// (ReviewSession::sampleSync); its wait and its sync hold the review weakly.
// On the review's main executor.
class ReviewSampleSync {
public:
    // `clock` times the wait of `delay`; `pending`: the record of samples
    // owed to the next review (none: nothing is recorded).
    ReviewSampleSync(ReviewSession& session, std::shared_ptr<TaskTimer> clock, BootClock::duration delay,
                     std::optional<PendingVoiceSamples> pending);
    ReviewSampleSync(const ReviewSampleSync&) = delete;
    ReviewSampleSync& operator=(const ReviewSampleSync&) = delete;
    // Stops the wait before an owed sync: a review that is gone starts no
    // sync, and its wait keeps nothing alive. A sync already running goes
    // on to its end.
    ~ReviewSampleSync();

    // The voice samples owed, the wait and the sync running.
    ReviewVoiceSamples& samples() noexcept { return samples_; }
    const ReviewVoiceSamples& samples() const noexcept { return samples_; }

    // (Re)starts the wait of sampleDelay before the owed sample sync, unless
    // the review is closed, stopped, paused, has operations queued or a sync
    // runs; the wait holds the review weakly.
    void scheduleSampleSync();
    // Stops the wait and asks a running sync to stop (it keeps its place
    // until it ends).
    void holdSampleSync();
    // Starts the owed sync now when none runs, background work goes on and
    // there is a people store: syncing (and learning, with requests) shown,
    // onChange, then the people service's sync run on the worker pool with
    // the requests and counter taken now, its outcome handed to
    // sampleSyncEnded.
    void startSampleSync();
    // The end of a sync started with `enroll` and the counter `request`:
    // null `error` for success. Success and failure settle the requests
    // (those unchanged since are removed; nothing stays owed unless a newer
    // request came); a cancellation settles nothing. A failure is shown in
    // voiceProblem; after the close it is recorded for the next review of
    // the meeting, unless voices were forgotten meanwhile. Then the next
    // sync scheduled and onChange.
    void sampleSyncEnded(std::exception_ptr error, const std::map<std::string, ReviewEnrollRequest>& enroll,
                         std::int64_t request);
    // Runs the owed work to its end (closing): the wait stopped, a running
    // sync awaited, then one more sync run and awaited when still owed.
    Task<void> flushSamples();
    // The app is quitting: owed samples recorded for the next review (no
    // problem), then no further sync or voice pass; the wait, a running sync
    // and the pass stopped.
    void stopBackgroundWork();

    // The beginnings of voiceProblem after a failed sync, with and without
    // requests to learn someone's voice.
    static constexpr std::string_view voiceNotLearned = "The name was saved, but the voice could not be learned: ";
    static constexpr std::string_view sampleNotUpdated =
        "A voice sample learned from this meeting could not be updated: ";

    // With a people store and a pending-samples record holding an entry for
    // this meeting: asks again for the voices that entry owes (batch
    // "earlier-review"), says so in voiceProblem, owes the samples and asks
    // the engine to schedule their sync. The entry stays in the record.
    void resumePendingSamples();

    // Records the voice-learning requests of a people change
    // (ReviewSaveRules::owed); with a people store, then owes a sample sync,
    // counts the request and asks the engine to schedule it.
    void owe(const std::set<std::string>& people, bool learn, std::int64_t epoch,
             const std::optional<std::string>& batch);

    // Takes the batch out of the people's voice-learning requests
    // (ReviewUndoRules::withdrawn).
    void withdraw(const std::string& batchID, const std::vector<std::string>& people);

private:
    static Task<void> sampleWait(std::weak_ptr<ReviewSession> weak, std::shared_ptr<TaskTimer> clock,
                                 BootClock::time_point deadline);
    struct SampleSyncWork {
        std::filesystem::path session;
        std::shared_ptr<VoiceSampleExtractor> extractor;  // may be none
        SpeakerProfileStore store;
        std::map<std::string, ReviewEnrollRequest> enroll;
        std::int64_t request = 0;  // the requests counted when it started
        std::reference_wrapper<const SystemEnv> env;  // the review's: dates the samples
    };
    static Task<void> sampleSyncRun(std::weak_ptr<ReviewSession> weak, SampleSyncWork work);

    ReviewSession& session_;
    ReviewVoiceSamples samples_;
};

}  // namespace auren
