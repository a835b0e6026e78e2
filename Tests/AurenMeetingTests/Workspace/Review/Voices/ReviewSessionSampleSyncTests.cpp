/*
 * Checks when a review brings its learned voice samples up to date and what becomes of the work if
 * that sync is delayed, overtaken, stopped or fails. Tests record work with owe, then move a
 * manual clock past the 1.5 s delay or close the review, and pump the main queue until the sync
 * has ended. SyncReview counts the syncs started and can block the workers to keep one running.
 * The results are read from the owed requests, the shown voice problem and the pending entry left
 * for the next review.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleSync.hpp"
#include "AurenMeetingTests/Workspace/Review/ReviewEditActions.hpp"
#include "Support/TestGate.hpp"
#include "AurenMeetingTests/Workspace/Review/VoiceReview.hpp"

namespace auren {
namespace ReviewSessionSampleSyncTests {

using EnrollRequest = ReviewSession::EnrollRequest;
using Operation = ReviewSession::Operation;
using std::chrono::milliseconds;
using testsupport::VoiceReview;

const std::string forgotten = VoiceProfileService::sampleSyncForgottenSentence;

// Looks for a whole line, so the review's log prefix has to be part of what is passed in.
bool logged(const LogCapture& capture, const std::string& line) {
    const auto lines = capture.messages("review");
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A review whose voice pass has ended, counting the syncs it starts.
struct SyncReview : VoiceReview {
    // Counted by the callback that openQuiet installs, so syncs before that are not included.
    int syncs = 0;
    // Kept so that the destructor can open gates a test did not reach.
    std::vector<std::shared_ptr<testsupport::TestGate>> holds;

    SyncReview() = default;
    // The change callback captures this object's address, so a copy would leave it counting in the
    // original.
    SyncReview(const SyncReview&) = delete;
    SyncReview& operator=(const SyncReview&) = delete;
    // A failed ASSERT returns from the test early, perhaps with jobs still blocked on a gate. This
    // body runs before the base class is destroyed, so the jobs can end first.
    ~SyncReview() {
        for (const auto& hold : holds) hold->open();
    }

    // Keeps both workers busy until the gate opens, so that a sync started
    // meanwhile stays running until then.
    std::shared_ptr<testsupport::TestGate> occupyWorkers() {
        auto gate = std::make_shared<testsupport::TestGate>();
        holds.push_back(gate);
        // One job for each of the two workers. Each job holds its own reference to the gate, so
        // the gate lives as long as something waits on it.
        for (int worker = 0; worker < 2; ++worker) workers.submit([gate](std::stop_token) { gate->wait(); });
        return gate;
    }

    // The callback is set only once the review is open and its first voice pass has ended, so the
    // count starts from a quiet state. False means one of the two did not happen, and the test
    // should stop.
    bool openQuiet() {
        if (!open() || !passEnded()) return false;
        // The remembered flag makes only a change from idle to syncing count; further changes
        // during the same sync add nothing.
        session->setOnChange([this, syncing = false]() mutable {
            if (session->sampleSync().samples().syncing() && !syncing) ++syncs;
            syncing = session->sampleSync().samples().syncing();
        });
        return true;
    }
    // Moves the clock on and pumps what fell due.
    void advance(milliseconds step) {
        // Work already queued runs first, so that a delay it starts is measured from before the
        // step. The second run handles what the step made due.
        main->runUntilIdle();
        timer->advance(step);
        main->runUntilIdle();
    }
    // Also true at once if no sync ever started, so tests check the running sync or the count as
    // well.
    bool syncEnded() {
        return pumpUntil([&] { return !session->sampleSync().samples().run(); });
    }
    // The people store's file made unreadable.
    void breakStore() { std::ofstream(store().databaseURL()) << "not json"; }
};

// Requests come at 0, 1 and 2 s, and each restarts the 1.5 s delay. The loop ends at 3 s, so the
// sync is due at 3.5 s: 499 ms more is too early and the next millisecond starts it. The first
// request alone would have been due at 1.5 s.
TEST(ReviewSessionSampleSync, RequestsWithinTheDelayMakeOneSyncTheDelayAfterTheLast) {
    SyncReview review;
    ASSERT_TRUE(review.openQuiet());
    auto& state = review.state();

    for (const char* batch : {"B1", "B2", "B3"}) {
        review.session->sampleSync().owe({"P1"}, true, 0, batch);
        review.advance(milliseconds(1000));
    }
    EXPECT_EQ(review.syncs, 0);
    EXPECT_TRUE(review.session->sampleSync().samples().wait());
    review.advance(milliseconds(499));
    EXPECT_EQ(review.syncs, 0) << "1.5 s after the third request, not before";
    review.advance(milliseconds(1));
    EXPECT_EQ(review.syncs, 1);
    ASSERT_TRUE(review.syncEnded());

    EXPECT_FALSE(review.session->sampleSync().samples().owed());
    EXPECT_TRUE(review.session->sampleSync().samples().enroll().empty());
    EXPECT_FALSE(review.session->sampleSync().samples().syncing());
    EXPECT_FALSE(review.session->sampleSync().samples().learning());
    EXPECT_FALSE(state.voiceProblem);
    EXPECT_FALSE(review.session->sampleSync().samples().wait());
    // Nothing is owed any more, so time passing must not start another sync.
    review.advance(milliseconds(5000));
    EXPECT_EQ(review.syncs, 1);
}

// The second that passed before the edit does not count. While the edit is held, 3 s go by without
// a sync, and after the queue has drained a full 1.5 s is needed, not the remaining half second.
TEST(ReviewSessionSampleSync, AnOperationQueuedDuringTheDelayRestartsItOnceTheQueueHasDrained) {
    SyncReview review;
    ASSERT_TRUE(review.openQuiet());
    ReviewEditQueue& queue = review.editQueue();
    review.session->sampleSync().owe({"P1"}, true, 0, "B1");
    review.advance(milliseconds(1000));

    // Set before the reload is queued, so that the runner stops on it and the queue stays busy.
    review.runner->holdNext = true;
    const auto reload = review.session->queued(Operation::Reload{});
    EXPECT_FALSE(review.session->sampleSync().samples().wait()) << "held while edits are queued";
    ASSERT_TRUE(review.pumpUntil([&] { return review.runner->isHolding(); }));
    review.advance(milliseconds(3000));
    EXPECT_EQ(review.syncs, 0);

    review.runner->release();
    // The operation finishing is not enough: the delay starts again only when the queue has
    // stopped draining.
    ASSERT_TRUE(review.pumpUntil([&] { return reload->lifecycle.isFinished() && !queue.draining(); }));
    EXPECT_TRUE(review.session->sampleSync().samples().wait());
    review.advance(milliseconds(1499));
    EXPECT_EQ(review.syncs, 0);
    review.advance(milliseconds(1));
    EXPECT_EQ(review.syncs, 1);
    ASSERT_TRUE(review.syncEnded());
    EXPECT_FALSE(review.session->sampleSync().samples().owed());
}

// A sync settles only the requests that are still as it took them. Those that changed or arrived
// while it ran stay owed and start the delay again once it ends.
TEST(ReviewSessionSampleSync, ARequestDuringASyncSurvivesItsSettlingAndASecondSyncFollows) {
    SyncReview review;
    ASSERT_TRUE(review.openQuiet());
    review.session->sampleSync().owe({"P1", "P2"}, true, 0, "B1");
    // The workers must be taken before the delay runs out, or the sync could end before the new
    // requests arrive.
    const auto workers = review.occupyWorkers();
    review.advance(milliseconds(1500));
    ASSERT_TRUE(review.session->sampleSync().samples().run());
    EXPECT_TRUE(review.session->sampleSync().samples().syncing());
    EXPECT_TRUE(review.session->sampleSync().samples().learning());

    // These come in while it runs.
    review.session->sampleSync().owe({"P2"}, true, 0, "B2");
    review.session->sampleSync().owe({"P3"}, true, 0, "B3");
    EXPECT_FALSE(review.session->sampleSync().samples().wait()) << "no wait while a sync runs";
    workers->open();
    ASSERT_TRUE(review.syncEnded());

    // The sync took P2 with batch B1 alone. The later request joined B2 to it, so the entry no
    // longer equals what was settled and stays, with both batches.
    const std::map<std::string, EnrollRequest> left{{"P2", {0, {"B1", "B2"}}}, {"P3", {0, {"B3"}}}};
    EXPECT_EQ(review.session->sampleSync().samples().enroll(), left) << "P1 settled; P2's batches changed; P3 is new";
    EXPECT_TRUE(review.session->sampleSync().samples().owed());
    EXPECT_TRUE(review.session->sampleSync().samples().wait());
    review.advance(milliseconds(1500));
    EXPECT_EQ(review.syncs, 2);
    ASSERT_TRUE(review.syncEnded());
    EXPECT_FALSE(review.session->sampleSync().samples().owed());
    EXPECT_TRUE(review.session->sampleSync().samples().enroll().empty());
}

// A request carries the forget epoch it was made under. P1 was requested under 0 and the store
// then moved to 1, so P1 is refused; P2, requested under 1, is learned in the same sync. Both ways
// of starting the sync, closing and the delay, must give the same result.
TEST(ReviewSessionSampleSync, VoicesForgottenAfterARequestAreNotLearnedAndNothingIsRecordedForLater) {
    for (const bool closing : {false, true}) {
        SyncReview review;
        review.meeting.journal({testsupport::linkTo("S1", "P2")});  // Bo's voice can be learned
        ASSERT_TRUE(review.openQuiet());
        auto& state = review.state();
        review.session->sampleSync().owe({"P1"}, true, 0, "B1");
        review.store().update([](SpeakerProfileDatabase& database) { database.forgetEpoch = 1; });
        review.session->sampleSync().owe({"P2"}, true, 1, "B2");

        if (closing) {
            const auto close = launch(review.main, review.session->close());
            ASSERT_TRUE(review.pumpUntil([&] { return close.isFinished(); }));
            EXPECT_EQ(review.syncs, 1) << "the close ran the owed sync";
        } else {
            review.advance(milliseconds(1500));
            ASSERT_TRUE(review.syncEnded());
        }

        // The problem is shown although P2 was learned, because it concerns the request that was
        // refused.
        EXPECT_EQ(state.voiceProblem,
                  std::optional<std::string>("The name was saved, but the voice could not be learned: " + forgotten))
            << closing;
        EXPECT_TRUE(review.session->sampleSync().samples().enroll().empty()) << closing;
        EXPECT_FALSE(review.session->sampleSync().samples().owed()) << closing;
        // A refused request is settled and not recorded, even on closing; otherwise the next
        // review would ask again for a voice that was forgotten.
        EXPECT_FALSE(review.pending().entry(review.meeting.id())) << closing;
        const SpeakerProfileDatabase people = review.store().load();
        for (const SpeakerProfile& person : people.profiles) {
            // Samples must be empty for everyone but P2, and present for P2.
            EXPECT_EQ(person.samples.empty(), person.id != "P2") << closing << ": only Bo is learned, not " << person.id;
        }
    }
}

// Holding a running sync is not a failure: no problem is shown, the request stays exactly as it
// was, and the delay starts anew.
TEST(ReviewSessionSampleSync, ASyncHeldWhileItRunsEndsSilentlyWithItsWorkStillOwed) {
    SyncReview review;
    ASSERT_TRUE(review.openQuiet());
    auto& state = review.state();
    const LogCapture capture;
    review.session->sampleSync().owe({"P1"}, true, 0, "B1");
    const auto workers = review.occupyWorkers();
    review.advance(milliseconds(1500));
    ASSERT_TRUE(review.session->sampleSync().samples().run());

    // Called while the workers are still blocked, so the sync is certain to be running when it is
    // held.
    review.engine->holdSampleSync(*review.session);
    workers->open();
    ASSERT_TRUE(review.syncEnded());

    EXPECT_FALSE(state.voiceProblem);
    EXPECT_TRUE(review.session->sampleSync().samples().owed());
    EXPECT_EQ(review.session->sampleSync().samples().enroll(), (std::map<std::string, EnrollRequest>{{"P1", {0, {"B1"}}}}));
    EXPECT_FALSE(review.session->sampleSync().samples().syncing());
    EXPECT_TRUE(logged(capture, review.logPrefix() + "voice sample sync stopped for a newer change"));
    EXPECT_TRUE(review.session->sampleSync().samples().wait()) << "the owed work waits again";
}

// Closing does not wait for the delay: the clock is never moved, yet one sync runs. With the store
// unreadable it fails, and since this review cannot try again, the request and the reason are
// written to the pending entry.
TEST(ReviewSessionSampleSync, ClosingRunsTheOwedSyncAndRecordsItsFailureForTheNextReview) {
    SyncReview review;
    ASSERT_TRUE(review.openQuiet());
    auto& state = review.state();
    const LogCapture capture;
    review.session->sampleSync().owe({"P1"}, true, 0, "B1");
    // Done after opening, so that only the sync meets the broken file.
    review.breakStore();

    const auto close = launch(review.main, review.session->close());
    ASSERT_TRUE(review.pumpUntil([&] { return close.isFinished(); }));

    EXPECT_EQ(review.syncs, 1);
    ASSERT_TRUE(state.voiceProblem);
    const std::string prefix(ReviewSampleSync::voiceNotLearned);
    // An ASSERT, because taking the rest of the text below needs a problem at least as long as the
    // prefix.
    ASSERT_EQ(state.voiceProblem->substr(0, prefix.size()), prefix);
    const std::string reason = state.voiceProblem->substr(prefix.size());
    EXPECT_FALSE(reason.empty());
    const auto entry = review.pending().entry(review.meeting.id());
    ASSERT_TRUE(entry);
    // The entry holds each person with the forget epoch of the request, here P1 with 0, and the
    // bare reason. Batches and the sentence's prefix are not stored.
    EXPECT_EQ(*entry, (PendingVoiceSamples::Entry{{{"P1", 0}}, reason}));
    EXPECT_TRUE(logged(capture, review.logPrefix() +
                                    "voice sample sync failed while the review closed; recorded for the next review"));
    EXPECT_FALSE(review.session->sampleSync().samples().wait());
}

// Stopping does not run the owed sync as closing does. It records the request at once, without a
// problem because nothing failed, and from then on neither the clock, a new request nor a direct
// start sets off a sync.
TEST(ReviewSessionSampleSync, StoppingTheBackgroundWorkRecordsOwedSamplesAndStartsNothingMore) {
    SyncReview review;
    ASSERT_TRUE(review.openQuiet());
    auto& state = review.state();
    review.session->sampleSync().owe({"P1"}, true, 0, "B1");
    ASSERT_TRUE(review.session->sampleSync().samples().wait());

    review.session->sampleSync().stopBackgroundWork();

    EXPECT_EQ(review.pending().entry(review.meeting.id()),
              std::optional(PendingVoiceSamples::Entry{{{"P1", 0}}, std::nullopt}));
    EXPECT_TRUE(state.backgroundStopped);
    EXPECT_FALSE(review.session->sampleSync().samples().wait());
    review.advance(milliseconds(5000));
    review.session->sampleSync().owe({"P2"}, true, 0, "B2");
    review.session->sampleSync().startSampleSync();
    review.advance(milliseconds(5000));
    EXPECT_EQ(review.syncs, 0);
    // Taken as a baseline because opening the review may already have used the extractor.
    const int calls = review.extractor->calls;
    // Even with another run ID set and an update asked for directly, the analysis stays off.
    review.session->voiceAnalyser().voices().setRunID("R0");
    review.session->voiceAnalyser().updateVoiceAnalysis();
    EXPECT_TRUE(state.voiceAnalysis.isOff()) << "no pass either";
    EXPECT_EQ(review.extractor->calls, calls);
}

// With false as its second argument, owe records that a sync is due without asking for anyone's
// voice to be learned. Such a sync counts as syncing but not as learning, and its failure gets the
// sentence about updating a sample.
TEST(ReviewSessionSampleSync, AFailedSyncWithoutRequestsSaysASampleCouldNotBeUpdatedAndLearnsNoVoice) {
    SyncReview review;
    ASSERT_TRUE(review.openQuiet());
    auto& state = review.state();
    review.session->sampleSync().owe({"P1"}, false, 0, "B1");  // labels changed on a meeting whose voices were learned
    ASSERT_TRUE(review.session->sampleSync().samples().owed());
    ASSERT_TRUE(review.session->sampleSync().samples().enroll().empty());
    review.breakStore();
    // Keeps the sync running long enough to look at its state; the broken store is read once the
    // gate opens.
    const auto workers = review.occupyWorkers();

    review.advance(milliseconds(1500));
    ASSERT_TRUE(review.session->sampleSync().samples().run());
    EXPECT_TRUE(review.session->sampleSync().samples().syncing());
    EXPECT_FALSE(review.session->sampleSync().samples().learning());
    EXPECT_NE(review.session->suggestions().voiceStatus(), std::optional<std::string>("Learning voices…"));
    workers->open();
    ASSERT_TRUE(review.syncEnded());

    ASSERT_TRUE(state.voiceProblem);
    const std::string prefix(ReviewSampleSync::sampleNotUpdated);
    EXPECT_EQ(prefix, "A voice sample learned from this meeting could not be updated: ");
    EXPECT_EQ(state.voiceProblem->substr(0, prefix.size()), prefix);
    // Something has to follow the prefix, so the reason is not lost.
    EXPECT_GT(state.voiceProblem->size(), prefix.size());
    EXPECT_FALSE(review.session->sampleSync().samples().owed()) << "a failed sync is settled, not retried by itself";
    EXPECT_FALSE(review.pending().entry(review.meeting.id())) << "the review is still open";
}

// An entry left by an earlier review brings back both its problem and its owed work on opening.
// The usual delay then leads to one sync, and its success removes the problem and the entry
// together.
TEST(ReviewSessionSampleSync, ASuccessfulSyncClearsTheProblemAndTheEntryAnEarlierReviewLeft) {
    SyncReview review;
    // Marked before the review opens, because opening is when the entry is taken up.
    review.pending().mark(review.meeting.id(), {{{"P1", 0}}, "Disk full."});
    ASSERT_TRUE(review.openQuiet());
    auto& state = review.state();
    ASSERT_TRUE(state.voiceProblem);
    ASSERT_TRUE(review.session->sampleSync().samples().owed());

    review.advance(milliseconds(1500));
    ASSERT_TRUE(review.syncEnded());

    EXPECT_EQ(review.syncs, 1);
    EXPECT_FALSE(state.voiceProblem);
    EXPECT_FALSE(review.session->sampleSync().samples().owed());
    EXPECT_FALSE(review.pending().entry(review.meeting.id()));
}

}  // namespace ReviewSessionSampleSyncTests
}  // namespace auren
