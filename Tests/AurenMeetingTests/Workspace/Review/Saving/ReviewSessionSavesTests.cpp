/*
 * Drives a review session over three speakers and checks what saving a change leaves behind:
 * journal lines, the operation's batches, undo entries, owed voice samples and log lines. Tests of
 * edits and links queue a change through a SavingReview and call settle() before they read
 * results, because the outcome is known only once the operation has finished. Tests of the
 * automatic merge arm the voices, set the suggestions by hand, call considerAutoMerge() and run
 * the main queue until the effect shows. The split and owed-sample tests call recordSplits() and
 * owe() directly, without a save.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewSaveRules.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/ReviewEditActions.hpp"
#include "AurenMeetingTests/Workspace/Review/SavingReview.hpp"

namespace auren {
namespace ReviewSessionSavesTests {

using Operation = ReviewSession::Operation;
using testsupport::linkingS1;
using testsupport::rename;
using testsupport::SavingReview;
using testsupport::threeSpeakers;

// Compares whole lines captured under "review", so callers put fixture.logPrefix() in front of the
// text they expect.
bool logged(const LogCapture& capture, const std::string& line) {
    const auto lines = capture.messages("review");
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The batch ID ties the parts together: the journal line, the finished operation and the undo
// entry must name the same one, since an undo finds the lines to revert through it.
TEST(ReviewSessionSaves, ARenameIsSavedAsOneAppBatchThatTheOperationHoldsAndUndoCanTakeBack) {
    SavingReview fixture(threeSpeakers());
    fixture.open();

    const auto op = fixture.edit({rename("S1", "Ann")});
    ASSERT_TRUE(fixture.settle(op));

    EXPECT_EQ(SavingReview::errorOf(*op), std::nullopt);
    const auto lines = fixture.journal();
    // Asserted rather than expected, because the checks below index the first line and dereference
    // its optional batch ID.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].source, "app");
    ASSERT_TRUE(lines[0].batchID);
    EXPECT_EQ(op->batches, (std::vector<std::string>{*lines[0].batchID}));
    ASSERT_EQ(fixture.session->undoStack().entries().size(), 1u);
    EXPECT_EQ(fixture.session->undoStack().entries()[0].batches, op->batches);
    // A plain edit leaves the export files to be written later, unlike the link tested further
    // down, which ends with nothing pending.
    EXPECT_TRUE(fixture.session->exports().pending);
    EXPECT_TRUE(fixture.state().lastSavedAt);
    EXPECT_EQ(fixture.session->shown().speaker("S1")->name, "Ann");
}

TEST(ReviewSessionSaves, AChangeThatLeavesTheLabelsAsTheyAreWritesNothingAndSucceeds) {
    SavingReview fixture(threeSpeakers());
    fixture.open();
    ASSERT_TRUE(fixture.settle(fixture.edit({rename("S1", "Ann")})));
    // Read after the first save, so that the difference of one at the end belongs to the repeated
    // rename alone.
    const auto version = fixture.editQueue().savedVersion();
    const LogCapture capture;

    // S1 is already called Ann, so this is a valid request with no effect, and it has to finish
    // without an error.
    const auto again = fixture.edit({rename("S1", "Ann")});
    ASSERT_TRUE(fixture.settle(again));

    EXPECT_EQ(SavingReview::errorOf(*again), std::nullopt);
    EXPECT_EQ(fixture.journal().size(), 1u) << "no line written";
    EXPECT_TRUE(logged(capture, fixture.logPrefix() + "a change would leave the labels as they are; not saved"));
    EXPECT_TRUE(again->batches.empty());
    EXPECT_EQ(fixture.session->undoStack().entries().size(), 1u) << "nothing to undo for it";
    // The saved version rises here although the journal stays at one line, so it cannot be used to
    // count writes.
    EXPECT_EQ(fixture.editQueue().savedVersion(), version + 1) << "the labels were reread and adopted";
}

TEST(ReviewSessionSaves, APeopleChangeWithoutAPeopleStoreIsRefusedBeforeAnythingRuns) {
    SavingReview fixture(threeSpeakers());
    fixture.open(false);
    // Shared and atomic, so that the count stays valid however long the callable is kept and on
    // whichever thread it runs.
    const auto ran = std::make_shared<std::atomic<int>>(0);
    // Wraps the working link instead of replacing it: if the refusal came too late, the link would
    // really be made and both the counter and the journal would show it.
    fixture.change = [ran](const auto& session, const auto& store, const auto& extractor, auto& deferred) {
        ++*ran;
        return linkingS1()(session, store, extractor, deferred);
    };

    const auto op = fixture.link("S1", "P1");
    ASSERT_TRUE(fixture.settle(op));

    EXPECT_EQ(SavingReview::errorOf(*op), std::string(ReviewSaveRules::noPeople));
    // Zero runs tells a refusal made up front from an error raised inside the change, which could
    // have written something first.
    EXPECT_EQ(ran->load(), 0);
    EXPECT_TRUE(fixture.journal().empty());
}

TEST(ReviewSessionSaves, ALinkIsClaimedByItsBatchWhichAsksToLearnThePersonsVoice) {
    SavingReview fixture(threeSpeakers());
    fixture.open(true);
    // Set before the link so that the 5 in the expected request can only have come from the
    // store's own epoch.
    fixture.store().update([](SpeakerProfileDatabase& database) { database.forgetEpoch = 5; });
    fixture.change = linkingS1([&] {
        // The people reread after the change see this name.
        fixture.store().update([](SpeakerProfileDatabase& database) { database.profiles[0].displayName = "Ann B"; });
    });
    // Exports are scheduled first, so that finding nothing pending at the end means the link
    // settled them, not that they were never asked for.
    fixture.state().exports->schedule();

    const auto op = fixture.link("S1", "P1");
    ASSERT_TRUE(fixture.settle(op));

    EXPECT_EQ(SavingReview::errorOf(*op), std::nullopt);
    const auto lines = fixture.journal();
    // One link writes two journal lines here while the operation holds a single batch ID, so lines
    // and batches must not be counted as the same thing.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(op->batches, (std::vector<std::string>{*lines[0].batchID}));
    ASSERT_TRUE(fixture.session->sampleSync().samples().enroll().contains("P1"));
    // The request pairs the store's epoch with the batches that asked for it. Keeping the batch
    // lets a later undo withdraw just its own claim on the person.
    EXPECT_EQ(fixture.session->sampleSync().samples().enroll().at("P1"), (ReviewSession::EnrollRequest{5, {*lines[0].batchID}}));
    EXPECT_TRUE(fixture.session->sampleSync().samples().owed());
    EXPECT_EQ(fixture.session->sampleSync().samples().requests(), 1);
    // The name set by the hook during the link shows that the names held by the session were read
    // again afterwards.
    EXPECT_EQ(fixture.state().profileNames.at("P1"), "Ann B");
    EXPECT_FALSE(fixture.session->exports().pending) << "the people services wrote the export files";
    EXPECT_EQ(fixture.session->undoStack().entries().size(), 1u);
}

// The kind of error decides. An incomplete error means the link is in the journal, so the person's
// samples are owed just as after a success.
TEST(ReviewSessionSaves, APeopleChangeSavedThenFailingStillOwesItsPeopleBeforeTheErrorArrives) {
    SavingReview fixture(threeSpeakers());
    fixture.open(true);
    fixture.change = linkingS1([] { throw AurenError::incomplete("The change was saved, but the files were not."); });
    const auto op = fixture.link("S1", "P1");
    // Left empty until the callback runs, so a callback that was not called is told apart from one
    // that ran and found nothing owed.
    std::optional<bool> owedWhenFinished;
    // Looks inside the callback because the order matters: whoever hears of the failure must
    // already find P1 among the requests. Checking after settle() alone would miss a late update.
    op->onFinish = [&](Operation&) { owedWhenFinished = fixture.session->sampleSync().samples().enroll().contains("P1"); };

    ASSERT_TRUE(fixture.settle(op));

    EXPECT_EQ(SavingReview::errorOf(*op), "The change was saved, but the files were not.");
    EXPECT_EQ(owedWhenFinished, true);
    EXPECT_TRUE(fixture.session->sampleSync().samples().owed());
}

// Differs from the test above only in the kind of error thrown. An unavailable error does not say
// that anything was saved, so no batch may claim the person.
TEST(ReviewSessionSaves, APeopleChangeFailingOtherwiseOwesNothing) {
    SavingReview fixture(threeSpeakers());
    fixture.open(true);
    fixture.change = linkingS1([] { throw AurenError::unavailable("The people store is busy."); });
    const auto op = fixture.link("S1", "P1");

    ASSERT_TRUE(fixture.settle(op));

    EXPECT_EQ(SavingReview::errorOf(*op), "The people store is busy.");
    EXPECT_TRUE(fixture.session->sampleSync().samples().enroll().empty());
    EXPECT_FALSE(fixture.session->sampleSync().samples().owed());
}

// An edit shown before it is saved has a provisional ID. recordSplits() maps that ID to the saved
// one, which is sound only if saved lines and shown actions correspond one to one.
TEST(ReviewSessionSaves, RecordedSplitsFollowOnlyAnEditWhoseBatchHasALineForEachActionShown) {
    SavingReview fixture(threeSpeakers());
    fixture.open();
    const SpeakerEditAction split{SpeakerEditAction::SplitTurn{"T1", WordRef{"seg-T1", 1}}};
    SpeakerEdit saved;
    saved.id = "E-split";
    saved.action = split;

    auto edit = Operation::make(Operation::Edit{{split}}, 0, "R1", {split});
    // Given the same shown split as the edit, so that its being a link is the only reason left for
    // recording nothing.
    auto link = Operation::make(Operation::Link{"S1", ProfileTarget::existing("P1")}, 0, "R1", {split});
    fixture.session->editQueue().recordSplits(*link, {saved});
    EXPECT_TRUE(fixture.editQueue().editIDMap().empty()) << "a people change";
    // Two saved lines against one shown action: the counts differ, so no pairing is made, not even
    // for the first line.
    fixture.session->editQueue().recordSplits(*edit, {saved, saved});
    EXPECT_TRUE(fixture.editQueue().editIDMap().empty()) << "one line more";
    fixture.session->editQueue().recordSplits(*edit, {saved});
    // With one line and one action the pair is clear, and the edit's first provisional ID leads to
    // "E-split".
    EXPECT_EQ(fixture.editQueue().editIDMap(), (std::map<std::string, std::string>{{edit->optimisticIDs[0], "E-split"}}));
}

TEST(ReviewSessionSaves, OwedSamplesAreRecordedAndWithAPeopleStoreScheduled) {
    for (const bool people : {true, false}) {
        testsupport::SpokenReview review(threeSpeakers());
        ReviewSession& session = review.open(people);

        // Both calls name P1 at epoch 2, so their batches gather in one request, {2, {B1, B2}},
        // instead of the second replacing the first.
        session.sampleSync().owe({"P1"}, true, 2, "B1");
        session.sampleSync().owe({"P1"}, true, 2, "B2");
        EXPECT_EQ(session.sampleSync().samples().enroll().at("P1"), (ReviewSession::EnrollRequest{2, {"B1", "B2"}})) << people;
        // Naming no person and no batch still asks for a sync: with a people store the three calls
        // give three requests and three schedules.
        session.sampleSync().owe({}, true, 2, std::nullopt);

        // Without a people store the request for P1 is still kept in the map, but nothing is
        // marked as owed and the engine is not asked to run.
        EXPECT_EQ(session.sampleSync().samples().owed(), people);
        EXPECT_EQ(session.sampleSync().samples().requests(), people ? 3 : 0);
        EXPECT_EQ(review.engine->sampleSyncSchedules, people ? 3 : 0) << "no people: the map only";
    }
}

// The defaults describe a merge that could go ahead, and a case changes just the condition that
// holds it back.
struct MergeCase {
    const char* name;
    bool autoMerge = true;
    ReviewVoiceAnalysis analysis = ReviewVoiceAnalysis::ready();
    std::optional<std::string> beingNamed{};
    // True means the merge is only put off and a later call may still make it; false means this
    // chance has been used up.
    bool armedAfter = false;
};

// Unfinished analysis is a passing state, so the merge stays armed. Merging switched off, or no
// speaker left to merge, ends the attempt, so that it cannot fire unexpectedly later.
TEST(ReviewSessionSaves, AnAutomaticMergeWaitsForReadyVoicesAndIsSpentWhenOffOrWithNothingToMerge) {
    const std::vector<MergeCase> cases{
        {.name = "automatic merging off", .autoMerge = false},
        {.name = "voice analysis running", .analysis = ReviewVoiceAnalysis::running(1, 3), .armedAfter = true},
        {.name = "only the speaker being named is mergeable", .beingNamed = "S2"},
    };
    for (const MergeCase& c : cases) {
        SavingReview fixture(threeSpeakers());
        fixture.open();
        auto& state = fixture.state();
        fixture.session->voiceAnalyser().voices().arm();
        state.autoMergeVoices = c.autoMerge;
        state.voiceAnalysis = c.analysis;
        // S2 into S1 is the only suggestion, so naming S2 at that moment leaves nothing to merge.
        state.voiceMatches.suggestions = {{"S2", "P1", "Ann", "S1", 0.1, true}};
        state.speakerBeingNamed = [named = c.beingNamed] { return named; };

        fixture.session->voiceAnalyser().considerAutoMerge();
        // Gives a wrongly queued merge the chance to run; without this the empty journal below
        // would prove little.
        fixture.review.main->runUntilIdle();

        EXPECT_EQ(fixture.session->voiceAnalyser().voices().mergeArmed(), c.armedAfter) << c.name;
        EXPECT_TRUE(fixture.editQueue().operations().empty()) << c.name;
        EXPECT_TRUE(fixture.journal().empty()) << c.name;
    }
}

TEST(ReviewSessionSaves, AnAutomaticMergeKeepsTheMergedTurnsOutOfEnrolmentThenMergesThem) {
    SavingReview fixture(threeSpeakers());
    fixture.open();
    auto& state = fixture.state();
    fixture.session->voiceAnalyser().voices().arm();
    state.autoMergeVoices = true;
    state.voiceAnalysis = ReviewVoiceAnalysis::ready();
    state.voiceMatches.suggestions = {{"S2", "P1", "Ann", "S1", 0.1, true}};
    const LogCapture capture;

    fixture.session->voiceAnalyser().considerAutoMerge();
    // Checked before the main queue runs: the arming is spent when the merge is queued, not when
    // it is saved, so a second call meanwhile does not queue it again.
    EXPECT_FALSE(fixture.session->voiceAnalyser().voices().mergeArmed());
    // considerAutoMerge() hands back no operation to settle, so the test waits for the undo entry
    // and for the queue to finish draining.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        fixture.review.main->runUntilIdle();
        return !fixture.session->undoStack().entries().empty() && !fixture.editQueue().draining();
    }));

    std::vector<SpeakerEditAction> saved;
    for (const auto& line : fixture.journal()) saved.push_back(line.action);
    // The order counts: T2 is excluded from enrolment before S2 is merged into S1, so the merged
    // turn is already kept out when it comes under S1.
    EXPECT_EQ(saved, (std::vector<SpeakerEditAction>{
                         SpeakerEditAction{SpeakerEditAction::ExcludeFromEnrollment{{"T2"}}},
                         SpeakerEditAction{SpeakerEditAction::Merge{"S2", "S1"}}}));
    EXPECT_TRUE(logged(capture, fixture.logPrefix() + "merging speakers with a matching voice (2 actions)"));
    EXPECT_FALSE(state.voiceProblem);
}

TEST(ReviewSessionSaves, AnArmedMergeWaitsForTheQueueToDrainAndThenMerges) {
    SavingReview fixture(threeSpeakers());
    fixture.open(true);
    auto& state = fixture.state();
    state.autoMergeVoices = true;
    // A voice of R1 worked out and matched, so that the matches set below
    // stand while the rename is shown, saved and reread: the matching only
    // works them out again when its inputs change.
    const std::int64_t epoch = state.voiceCache->begin(state.session, "R1");
    // The same turns are given when storing and when reading back, so that the embedding found in
    // the cache is the one for T1 as shown now.
    const std::vector<TurnRef> asked{TurnRef(*fixture.session->shown().turn("T1"))};
    state.voiceCache->store({TurnEmbedding{"T1", 3, FloatVector{{1, 0}}}}, asked, "mic", epoch);
    state.voiceCache->finish(epoch);
    fixture.session->voiceAnalyser().voices().setRunID("R1");
    fixture.session->voiceAnalyser().voices().setEmbeddings(state.voiceCache->embeddings("R1", asked));
    state.voiceAnalysis = ReviewVoiceAnalysis::ready();
    // Deliberately not settled yet: the queue must still be busy with this rename when the merge
    // is considered.
    const auto rename = fixture.edit({testsupport::rename("S3", "Cy")});
    // A match key shows that matching has already run for these inputs. Otherwise its first run
    // could overwrite the suggestions set on the next line.
    ASSERT_TRUE(fixture.session->voiceAnalyser().voices().matchKey());
    state.voiceMatches.suggestions = {{"S2", "P1", "Ann", "S1", 0.1, true}};
    fixture.session->voiceAnalyser().voices().arm();  // as the link commands arm it

    fixture.session->voiceAnalyser().considerAutoMerge();
    EXPECT_TRUE(fixture.session->voiceAnalyser().voices().mergeArmed()) << "the queue is busy";
    ASSERT_TRUE(fixture.settle(rename));
    // The test does not call considerAutoMerge() again, so the merge can only come from the
    // session taking it up once the queue has drained. Two undo entries are expected, for the
    // rename and the merge.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        fixture.review.main->runUntilIdle();
        return fixture.session->undoStack().entries().size() == 2 && !fixture.editQueue().draining();
    }));

    EXPECT_FALSE(fixture.session->voiceAnalyser().voices().mergeArmed());
    const auto lines = fixture.journal();
    // Three lines for two changes: the rename, then the enrolment exclusion and the merge, which
    // puts the merge at index 2.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].action, (SpeakerEditAction{SpeakerEditAction::Merge{"S2", "S1"}}));
}

// An automatic merge has no caller to receive its error, so the failure has to reach the user
// through the state.
TEST(ReviewSessionSaves, AFailedAutomaticMergeSaysSoInTheVoiceProblem) {
    SavingReview fixture(threeSpeakers());
    fixture.open();
    auto& state = fixture.state();
    fixture.session->voiceAnalyser().voices().arm();
    state.autoMergeVoices = true;
    state.voiceAnalysis = ReviewVoiceAnalysis::ready();
    state.voiceMatches.suggestions = {{"S9", "P1", "Ann", "S1", 0.1, true}};  // no such speaker
    int changes = 0;
    // Counts notifications, since a problem stored without one would stay unseen until something
    // else changed.
    state.onChange = [&] { ++changes; };

    fixture.session->voiceAnalyser().considerAutoMerge();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        fixture.review.main->runUntilIdle();
        // A failed merge adds no undo entry, so the problem text itself is what to wait for.
        return state.voiceProblem.has_value();
    }));

    const std::string prefix(ReviewSaveRules::mergeFailed);
    EXPECT_EQ(state.voiceProblem->substr(0, prefix.size()), prefix);
    // Longer than the fixed prefix means that the cause follows it.
    EXPECT_GT(state.voiceProblem->size(), prefix.size()) << "with the reason";
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(fixture.journal().empty());
}

}  // namespace ReviewSessionSavesTests
}  // namespace auren
