/*
 * Checks when a review works out its voice matches again, when it empties them and when it keeps
 * them. The tests open a review and wait for its pass to end, which leaves embeddings and a match
 * key, then change an input and refresh. The match key stands for the inputs the matches were made
 * from: a refresh with the same inputs keeps the matches, changed inputs replace them, and missing
 * inputs clear both. Changed turns can also call for voices from the cache or for a whole new
 * pass.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/VoiceReview.hpp"

namespace auren {
namespace ReviewSessionVoiceMatchingTests {

using VoiceAnalysis = ReviewSession::VoiceAnalysis;
using testsupport::VoiceReview;

// A hint no matching makes: still there means the matches were not worked
// out again.
const MeetingTurnHint marker{"marker", "S1", "P1", "Ann", 0, 0};

// Adds the hint beside the real ones and leaves the match key alone, so a refresh that finds
// nothing changed keeps it.
void mark(ReviewSession::State& state) { state.voiceMatches.turnHints["marker"] = marker; }
// Means something only after mark(); without the marker it is true from the start.
bool recomputed(const ReviewSession::State& state) { return !state.voiceMatches.turnHints.contains("marker"); }

// Changes the shown speaker `id`.
void changeSpeaker(ReviewSession::State& state, const std::string& id,
                   const std::function<void(ProjectedSpeaker&)>& change) {
    // Works on the shown projection, not the saved one. An id that is not there changes nothing.
    for (auto& speaker : state.projection->speakers) {
        if (speaker.id == id) change(speaker);
    }
}

TEST(ReviewSessionVoiceMatching, MatchesAreWorkedOutAgainOnlyWhenTheirInputsChange) {
    struct Case {
        std::string name;
        std::function<void(ReviewSession::State&, ReviewVoices&)> change;
        bool recomputes;
    };
    // The assignment score is the one changed value here that must not count. Names, rejections,
    // known people, a turn's speaker or exclusion, the embeddings and the calibration all must.
    const std::vector<Case> cases{
        {"nothing changed", [](auto&, auto&) {}, false},
        {"a turn's assignment score changed",
         [](auto& state, auto&) { state.projection->turns[0].assignmentScore = 0.2; }, false},
        {"a candidate renamed",
         [](auto& state, auto&) {
             changeSpeaker(state, "S2", [](ProjectedSpeaker& speaker) {
                 speaker.name = "Cy";
                 speaker.explicitName = "Cy";
             });
         },
         true},
        {"a person rejected",
         [](auto& state, auto&) {
             changeSpeaker(state, "S2", [](ProjectedSpeaker& speaker) { speaker.rejectedProfileIDs = {"P1"}; });
         },
         true},
        {"a person added", [](auto& state, auto&) { state.profileNames["P3"] = "Cy"; }, true},
        {"a turn reassigned", [](auto& state, auto&) { state.projection->turns[2].speakerID = "S2"; }, true},
        {"a turn excluded", [](auto& state, auto&) { state.projection->turns[0].excludedFromEnrollment = true; }, true},
        {"an embedding fewer",
         [](auto&, auto& voices) {
             // The embeddings are replaced as a whole, so one is removed from a copy and the copy
             // is set.
             auto fewer = voices.embeddings();
             fewer.erase("T3");
             voices.setEmbeddings(std::move(fewer));
         },
         true},
        {"recalibrated",
         [](auto& state, auto&) {
             // Names the run's own embedding model; a calibration for another model would leave
             // the default thresholds in force and so change no input.
             state.calibration = ReviewSession::Calibration{{0.1, 0.05, 0.2, 2}, EmbeddingModelID{"mfcc", "1"}};
         },
         true},
    };
    for (const Case& c : cases) {
        VoiceReview review;
        ASSERT_TRUE(review.open()) << c.name;
        ASSERT_TRUE(review.passEnded()) << c.name;
        auto& state = review.state();
        // The key must exist before the change, or the refresh would have nothing to compare with
        // and the cases that expect no new matching would mean little.
        ASSERT_TRUE(review.session->voiceAnalyser().voices().matchKey()) << c.name << ": the end of the pass matched";
        mark(state);
        c.change(state, review.session->voiceAnalyser().voices());

        review.session->voiceAnalyser().refreshVoiceMatches();

        EXPECT_EQ(recomputed(state), c.recomputes) << c.name;
        EXPECT_TRUE(review.session->voiceAnalyser().voices().matchKey()) << c.name;
    }
}

// Matches need a people store, embeddings, and voices that belong to the shown run, here R1. They
// are also withheld when the journal is torn or has lines that could not be read.
TEST(ReviewSessionVoiceMatching, MatchesAreEmptyWithoutTheirInputsOrOnADamagedJournal) {
    struct Case {
        std::string name;
        std::function<void(ReviewSession::State&, ReviewVoices&)> change;
    };
    const std::vector<Case> cases{
        {"no people store", [](auto& state, auto&) { state.profiles.reset(); }},
        {"no embeddings", [](auto&, auto& voices) { voices.setEmbeddings({}); }},
        {"voices of another run", [](auto&, auto& voices) { voices.setRunID("R0"); }},
        {"no voice run", [](auto&, auto& voices) { voices.setRunID(std::nullopt); }},
        {"a torn journal", [](auto& state, auto&) { state.snapshot.journal.tornTail = true; }},
        {"unreadable journal lines", [](auto& state, auto&) { state.snapshot.journal.unreadableLines = 1; }},
    };
    for (const Case& c : cases) {
        VoiceReview review;
        ASSERT_TRUE(review.open()) << c.name;
        ASSERT_TRUE(review.passEnded()) << c.name;
        auto& state = review.state();
        // Makes sure the matches are not empty beforehand, so finding them empty shows that the
        // refresh cleared them.
        mark(state);
        c.change(state, review.session->voiceAnalyser().voices());

        review.session->voiceAnalyser().refreshVoiceMatches();

        EXPECT_EQ(state.voiceMatches, MeetingVoiceMatches::empty()) << c.name;
        // The key goes with the matches, so the emptied result is not taken for a current one.
        EXPECT_FALSE(review.session->voiceAnalyser().voices().matchKey()) << c.name;
    }
}

TEST(ReviewSessionVoiceMatching, ACalibrationCountsOnlyForTheRunsEmbeddingModel) {
    const RecognitionThresholds tight{0.1, 0.05, 0.2, 2};
    const MeetingVoiceThresholds calibrated = MeetingVoiceThresholds::derived(tight, true);
    // If both sets of thresholds were equal, the cases below could not tell which one was used.
    ASSERT_NE(calibrated, MeetingVoiceThresholds::defaults());
    struct Case {
        std::string name;
        std::optional<EmbeddingModelID> model;  // none: no calibration
        bool runEngine;
        MeetingVoiceThresholds expected;
    };
    // Name and revision must both agree with the run's model: "mfcc" with revision "2" falls back
    // to the defaults just as "ecapa" does.
    const std::vector<Case> cases{
        {"the run's model", EmbeddingModelID{"mfcc", "1"}, true, calibrated},
        {"another revision", EmbeddingModelID{"mfcc", "2"}, true, MeetingVoiceThresholds::defaults()},
        {"another model", EmbeddingModelID{"ecapa", "1"}, true, MeetingVoiceThresholds::defaults()},
        {"no calibration", std::nullopt, true, MeetingVoiceThresholds::defaults()},
        {"a run without its engine", EmbeddingModelID{"mfcc", "1"}, false, MeetingVoiceThresholds::defaults()},
    };
    VoiceReview review;
    ASSERT_TRUE(review.open());
    ASSERT_TRUE(review.passEnded());
    auto& state = review.state();
    for (const Case& c : cases) {
        state.calibration.reset();
        if (c.model) state.calibration = ReviewSession::Calibration{tight, *c.model};
        // The review is shared by all cases and the engine is not put back, so the case that
        // removes it has to stay last.
        if (!c.runEngine) state.snapshot.run->engine.reset();
        EXPECT_EQ(review.session->suggestions().voiceThresholds(), c.expected) << c.name;
    }
}

TEST(ReviewSessionVoiceMatching, ATurnNoPassAskedForStartsAPassAndAReassignmentOnlyMatchesAgain) {
    VoiceReview review;
    ASSERT_TRUE(review.open());
    ASSERT_TRUE(review.passEnded());
    auto& state = review.state();
    const int calls = review.extractor->calls;

    // T3 reassigned on the saved labels: every voice is still cached.
    mark(state);
    // Changes the saved and the snapshot projection alike, so the two agree when the projection is
    // worked out again.
    for (auto* projection : {&*state.savedProjection, &*state.snapshot.projection}) {
        projection->turns[2].speakerID = "S2";
    }
    review.engine->recomputeProjection(*review.session);
    EXPECT_TRUE(state.voiceAnalysis.isReady()) << "no pass";
    EXPECT_EQ(review.extractor->calls, calls);
    EXPECT_TRUE(recomputed(state));
    EXPECT_EQ(review.session->voiceAnalyser().voices().embeddings().size(), 3U);

    // T1 split so that what keeps its id is shorter but still long enough:
    // its voice must be worked out again.
    for (auto* projection : {&*state.savedProjection, &*state.snapshot.projection}) {
        // T1 shrinks from 3.3 s to 2.5 s, still above the 2 s limit, but the cached voice was made
        // from the longer span and no longer fits.
        projection->turns[0].end = 2.5;
    }
    review.engine->recomputeProjection(*review.session);
    // The new pass covers both tracks, although only a microphone turn changed.
    EXPECT_EQ(state.voiceAnalysis, VoiceAnalysis::running(0, 2));
    ASSERT_TRUE(review.passEnded());
    EXPECT_EQ(state.voiceAnalysis, VoiceAnalysis::ready());
    // The cache is asked by run, turn id and span, so finding one voice for 0 to 2.5 s shows that
    // the new pass stored the shortened turn.
    EXPECT_EQ(state.voiceCache->embeddings("R1", {TurnRef("T1", 0, 2.5)}).size(), 1U);
}

// The review's voices without the turn's.
void dropVoiceOf(ReviewSession& session, const std::string& turnID) {
    // Takes the voice from the session's own set and leaves the cache as it is, so a refresh can
    // bring it back.
    auto voices = session.voiceAnalyser().voices().embeddings();
    voices.erase(turnID);
    session.voiceAnalyser().voices().setEmbeddings(std::move(voices));
}

TEST(ReviewSessionVoiceMatching, ShownTurnsTheCacheHoldsNoVoiceForDropTheMatchKey) {
    VoiceReview review;
    ASSERT_TRUE(review.open());
    ASSERT_TRUE(review.passEnded());
    ReviewEditQueue& queue = review.editQueue();

    // A turn only shown (an edit not saved yet) that no pass asked for.
    dropVoiceOf(*review.session, "T2");
    review.session->voiceAnalyser().refreshVoicesForProjection();
    EXPECT_EQ(review.session->voiceAnalyser().voices().embeddings().size(), 3U) << "taken from the cache again";
    // Going from two voices to three makes the old matches stale. This call only drops the key;
    // the matching itself is left to refreshVoiceMatches().
    EXPECT_FALSE(review.session->voiceAnalyser().voices().matchKey());

    // The same set of turns: nothing to take.
    review.session->voiceAnalyser().refreshVoiceMatches();
    ASSERT_TRUE(review.session->voiceAnalyser().voices().matchKey());
    // All three shown turns have their voices now, so the key just made must survive this call.
    review.session->voiceAnalyser().refreshVoicesForProjection();
    EXPECT_TRUE(review.session->voiceAnalyser().voices().matchKey());

    // Closed or not ready: nothing happens.
    dropVoiceOf(*review.session, "T2");
    queue.close();
    review.session->voiceAnalyser().refreshVoicesForProjection();
    // Still two: on a closed queue T2 is not fetched, although the same call brought it back from
    // the cache above.
    EXPECT_EQ(review.session->voiceAnalyser().voices().embeddings().size(), 2U);
}

}  // namespace ReviewSessionVoiceMatchingTests
}  // namespace auren
