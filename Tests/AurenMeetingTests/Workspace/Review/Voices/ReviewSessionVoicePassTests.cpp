#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/VoiceReview.hpp"

namespace auren {
namespace ReviewSessionVoicePassTests {

using VoiceAnalysis = ReviewSession::VoiceAnalysis;
using testsupport::TestGate;
using testsupport::VoiceReview;

// Compares whole lines, so a message with other counts or another session prefix does not match.
bool logged(const LogCapture& capture, const std::string& line) {
    const auto lines = capture.messages("review");
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every case starts from a finished, ready pass, so the test shows that old voices are cleared as
// well as that no new pass begins.
TEST(ReviewSessionVoicePass, AMeetingWithNothingToAnalyseShowsNoPassAndNoStatus) {
    struct Case {
        std::string name;
        // Applied to the state after the first pass has ended; it takes away what there was to
        // compare.
        std::function<void(ReviewSession::State&)> change;
    };
    const std::vector<Case> cases{
        {"both tracks channels",
         [](auto& state) {
             // With a channel policy on both tracks, no track is left whose voices need comparing.
             state.snapshot.run->tracks = {TrackDiarization{"mic", TrackPolicy::channel("mic:me", "Me"), {}, {}},
                                           TrackDiarization{"system", TrackPolicy::channel("system:them", "Them"),
                                                            {}, {}}};
         }},
        {"microphone skipped, system a channel",
         [](auto& state) {
             state.snapshot.run->tracks = {TrackDiarization{"mic", TrackPolicy::skipped("No words."), {}, {}},
                                           TrackDiarization{"system", TrackPolicy::channel("system:them", "Them"),
                                                            {}, {}}};
         }},
        {"audio deleted", [](auto& state) { state.snapshot.audioDeleted = true; }},
    };
    for (const Case& c : cases) {
        VoiceReview review;
        ASSERT_TRUE(review.open()) << c.name;
        ASSERT_TRUE(review.passEnded()) << c.name;
        auto& state = review.state();
        ASSERT_TRUE(state.voiceAnalysis.isReady()) << c.name;
        // Opening the review has already called the extractor, so the check below is against this
        // count and not against zero.
        const int calls = review.extractor->calls;
        c.change(state);
        // A remembered run that differs from the snapshot's makes the update decide afresh. While
        // the two agree, it leaves the earlier outcome alone, as the failed-track test below
        // shows.
        review.session->voiceAnalyser().voices().setRunID("R0");  // as after a new labelling run

        review.session->voiceAnalyser().updateVoiceAnalysis();
        // Lets anything the update may have posted run, so that a pass started by mistake would
        // show up in the call count.
        review.main->runUntilIdle();

        // The earlier result was ready with embeddings; both have to go, or the review would keep
        // showing voices for a run that has none to compare.
        EXPECT_TRUE(state.voiceAnalysis.isOff()) << c.name;
        EXPECT_FALSE(review.session->voiceAnalyser().voices().task()) << c.name;
        EXPECT_FALSE(review.session->suggestions().voiceStatus()) << c.name;
        EXPECT_TRUE(review.session->voiceAnalyser().voices().embeddings().empty()) << c.name;
        EXPECT_EQ(review.extractor->calls, calls) << c.name;
    }
}

TEST(ReviewSessionVoicePass, TheStatusCountsTheTrackWorkedOnAndThePassEndsReadyWithTheShownTurnsVoices) {
    VoiceReview review;
    const auto mic = std::make_shared<TestGate>();
    const auto system = std::make_shared<TestGate>();
    // One gate per track lets the test finish the microphone while the system track is still held,
    // which makes running(1, 2) a state that stays put until it is read.
    review.extractor->gates = {{"mic", mic}, {"system", system}};
    // Made before open(), so that it is listening when the pass writes its closing line.
    const LogCapture capture;
    ASSERT_TRUE(review.open());
    auto& state = review.state();

    // The state counts finished tracks, the status the one being worked on: running(0, 2) reads "1
    // of 2" and running(1, 2) reads "2 of 2".
    EXPECT_EQ(review.session->suggestions().voiceStatus(), std::optional<std::string>("Comparing voices (1 of 2)…"));
    mic->open();
    ASSERT_TRUE(review.pumpUntil([&] { return state.voiceAnalysis == VoiceAnalysis::running(1, 2); }));
    EXPECT_EQ(review.session->suggestions().voiceStatus(), std::optional<std::string>("Comparing voices (2 of 2)…"));
    EXPECT_GE(review.changes, 1) << "each finished track is shown";
    system->open();
    ASSERT_TRUE(review.passEnded());

    EXPECT_EQ(state.voiceAnalysis, VoiceAnalysis::ready());
    EXPECT_FALSE(review.session->suggestions().voiceStatus());
    EXPECT_FALSE(review.session->voiceAnalyser().voices().task());
    EXPECT_FALSE(state.voiceCache->isComputing());
    std::vector<std::string> voiced;
    for (const auto& [turn, embedding] : review.session->voiceAnalyser().voices().embeddings()) voiced.push_back(turn);
    // The turns of both tracks are merged into one set of embeddings, listed here in the order of
    // their turn ids.
    EXPECT_EQ(voiced, (std::vector<std::string>{"T1", "T2", "T3"}));
    EXPECT_TRUE(logged(capture, review.logPrefix() + "voices worked out for 3 of 3 turns"));

    // One track: no count.
    state.snapshot.run->tracks[1].policy = TrackPolicy::channel("system:them", "Them");
    // Started directly, this pass runs although the same run already has a ready result. Only the
    // microphone still needs comparing, so the total falls from 2 to 1 and the status drops its
    // count.
    review.session->voiceAnalyser().startVoiceAnalysis();
    EXPECT_EQ(state.voiceAnalysis, VoiceAnalysis::running(0, 1));
    EXPECT_EQ(review.session->suggestions().voiceStatus(), std::optional<std::string>("Comparing voices…"));
    ASSERT_TRUE(review.passEnded());
    EXPECT_EQ(state.voiceAnalysis, VoiceAnalysis::ready());
}

// An error on one track does not end the work on the other. Its text becomes the failed state and
// no embeddings are shown, yet the voices of the good track stay in the cache.
TEST(ReviewSessionVoicePass, AFailedTrackFailsThePassButTheOtherTrackStillFillsTheCache) {
    VoiceReview review;
    review.extractor->failures["mic"] = "The microphone audio could not be read.";
    const LogCapture capture;
    ASSERT_TRUE(review.open());
    ASSERT_TRUE(review.passEnded());
    auto& state = review.state();

    EXPECT_EQ(state.voiceAnalysis, VoiceAnalysis::failed("The microphone audio could not be read."));
    EXPECT_EQ(review.extractor->calls, 2) << "the system track was still asked";
    EXPECT_TRUE(review.session->voiceAnalyser().voices().embeddings().empty());
    EXPECT_EQ(state.voiceMatches, MeetingVoiceMatches::empty());
    EXPECT_FALSE(review.session->voiceAnalyser().voices().task());
    // T2 is on the system track, whose extraction succeeded, so its voice is found under the run
    // and the turn with its times. T1 is on the failed microphone track and stays uncovered.
    EXPECT_EQ(state.voiceCache->embeddings("R1", {TurnRef("T2", 10, 13.3)}).size(), 1U);
    EXPECT_TRUE(state.voiceCache->covers("R1", TurnRef("T2", 10, 13.3)));
    EXPECT_FALSE(state.voiceCache->covers("R1", TurnRef("T1", 0, 3.3)));
    // The log line carries only the kind of the error, while the full text goes into the state.
    EXPECT_TRUE(logged(capture, review.logPrefix() + "voices not worked out (io)"));
    EXPECT_FALSE(review.session->suggestions().voiceStatus());

    // Not retried while the run stays the same.
    review.session->voiceAnalyser().updateVoiceAnalysis();
    EXPECT_TRUE(state.voiceAnalysis.isFailed());
    EXPECT_EQ(review.extractor->calls, 2);
}

TEST(ReviewSessionVoicePass, AStoppedPassIsOffAndItsLateResultsAreDropped) {
    VoiceReview review;
    const auto mic = std::make_shared<TestGate>();
    review.extractor->gates["mic"] = mic;
    const LogCapture capture;
    ASSERT_TRUE(review.open());
    auto& state = review.state();
    // Waits until the extractor has been entered for the microphone, so that the stop falls in the
    // middle of a track and not before the pass has begun its work.
    ASSERT_TRUE(review.pumpUntil([&] { return review.extractor->calls == 1; }));
    // A copy of the handle, because stopping clears task() and the test still has to see when the
    // old pass itself comes to an end.
    const LaunchedTask<void> pass = *review.session->voiceAnalyser().voices().task();

    review.session->voiceAnalyser().stopVoicePass();

    EXPECT_TRUE(state.voiceAnalysis.isOff());
    EXPECT_EQ(review.session->voiceAnalyser().voices().epoch(), 0);
    EXPECT_FALSE(review.session->voiceAnalyser().voices().task());
    EXPECT_FALSE(state.voiceCache->isComputing()) << "waiting requests go on";
    EXPECT_EQ(review.session->voiceAnalyser().voices().runID(), std::optional<std::string>("R1")) << "only dropping forgets the run";
    // Read after the stop, so that a change reported by the late pass would raise the count above
    // it.
    const int changes = review.changes;

    mic->open();
    // The checks below mean something only once the old pass has finished, since until then its
    // late results might still arrive.
    ASSERT_TRUE(review.pumpUntil([&] { return pass.isFinished(); }));

    EXPECT_TRUE(state.voiceAnalysis.isOff());
    EXPECT_EQ(review.extractor->calls, 1) << "the system track is not asked";
    EXPECT_TRUE(review.session->voiceAnalyser().voices().embeddings().empty());
    EXPECT_EQ(state.voiceCache->coveredTurns(), 0);
    EXPECT_EQ(review.changes, changes);
    EXPECT_FALSE(logged(capture, review.logPrefix() + "voices worked out for 0 of 0 turns"));
    EXPECT_FALSE(review.session->suggestions().voiceStatus());

    // A ready analysis stays ready when stopped without a pass.
    review.session->voiceAnalyser().startVoiceAnalysis();
    ASSERT_TRUE(review.passEnded());
    // Stopping turns a running analysis off, but with no pass under way it must not throw away a
    // finished result.
    review.session->voiceAnalyser().stopVoicePass();
    EXPECT_TRUE(state.voiceAnalysis.isReady());
}

TEST(ReviewSessionVoicePass, DroppingTheVoicesForgetsTheRunTheEmbeddingsAndTheMatches) {
    VoiceReview review;
    ASSERT_TRUE(review.open());
    ASSERT_TRUE(review.passEnded());
    auto& state = review.state();
    ASSERT_FALSE(review.session->voiceAnalyser().voices().embeddings().empty());

    // Goes further than stopVoicePass(): the remembered run, the match key and the cache are
    // cleared too.
    review.engine->dropVoices(*review.session);

    EXPECT_TRUE(state.voiceAnalysis.isOff());
    EXPECT_FALSE(review.session->voiceAnalyser().voices().runID());
    EXPECT_TRUE(review.session->voiceAnalyser().voices().embeddings().empty());
    EXPECT_FALSE(review.session->voiceAnalyser().voices().matchKey());
    EXPECT_EQ(state.voiceCache->coveredTurns(), 0);

    // Nothing worked out for this run any more: the next drain starts again.
    review.session->voiceAnalyser().updateVoiceAnalysis();
    // With no run remembered, the update takes R1 as new and begins with neither of the two tracks
    // done.
    EXPECT_EQ(state.voiceAnalysis, VoiceAnalysis::running(0, 2));
    ASSERT_TRUE(review.passEnded());
}

TEST(ReviewSessionVoicePass, TheStatusLineSaysLearningWhileASyncLearnsAVoiceThePeopleStoreRemembers) {
    VoiceReview review;
    ASSERT_TRUE(review.open());
    ASSERT_TRUE(review.passEnded());
    auto& state = review.state();
    struct Case {
        bool syncing;
        bool learning;
        bool remember;
        std::optional<std::string> status;
    };
    // The first row has all three flags set and each later row clears one of them, so each flag is
    // shown to be needed for the learning text.
    const std::vector<Case> cases{
        {true, true, true, "Learning voices…"},
        {true, false, true, "Comparing voices (1 of 2)…"},
        {true, true, false, "Comparing voices (1 of 2)…"},
        {false, true, true, "Comparing voices (1 of 2)…"},
    };
    // Set by hand with no pass behind it, so the analysis stays at this value through all rows and
    // supplies the text that learning replaces.
    state.voiceAnalysis = VoiceAnalysis::running(0, 2);
    for (const Case& c : cases) {
        review.session->sampleSync().samples().showSyncing(c.syncing, c.learning);
        state.rememberVoices = c.remember;
        // The flags print as 1 or 0, so a failure in the second row is marked 101.
        EXPECT_EQ(review.session->suggestions().voiceStatus(), c.status) << c.syncing << c.learning << c.remember;
    }
}

}  // namespace ReviewSessionVoicePassTests
}  // namespace auren
