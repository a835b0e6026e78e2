/*
 * Checks how a saved change is taken back and what becomes of its undo entry when that fails. An
 * undo goes from the entry's batch IDs to the journal lines still in effect, writes reverts for
 * those and has the labels reread. The fixture saves edits, queues undos and reports which edits
 * the new journal lines revert. Its undone() queues the undo directly and leaves the stack alone,
 * so tests that check the stack afterwards first take the entry off themselves. The later tests
 * build operations by hand and call restoreUndo() or currentStandIn() without a save.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"
#include "AurenMeetingTests/Workspace/Review/ReviewEditActions.hpp"
#include "AurenMeetingTests/Workspace/Review/SavingReview.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewSessionUndoBatchesTests {

using Operation = ReviewSession::Operation;
using UndoEntry = ReviewSession::UndoEntry;
using testsupport::linkingS1;
using testsupport::rename;
using testsupport::SavingReview;
using testsupport::threeSpeakers;

// Opens the review on construction, so a test can edit at once. Tests that link a speaker must
// pass true, because a link is refused without a people store.
struct Fixture : SavingReview {
    explicit Fixture(bool people = false) : SavingReview(threeSpeakers()) { open(people); }

    // Saves the edit through the queue; its batch.
    std::string saved(std::vector<SpeakerEditAction> actions) {
        const auto op = edit(std::move(actions));
        EXPECT_TRUE(settle(op));
        EXPECT_EQ(errorOf(*op), std::nullopt);
        // An edit that changed nothing has no batch and gives an empty string; with several
        // batches the last one is returned.
        return op->batches.empty() ? std::string() : op->batches.back();
    }
    // Queues an undo of the entry and waits for it.
    std::shared_ptr<Operation> undone(UndoEntry entry) {
        const auto op = queue(Operation::Undo{Operation::UndoTarget::saved(std::move(entry))});
        EXPECT_TRUE(settle(op));
        // The error is left for the caller to check, because some tests expect the undo to be
        // refused.
        return op;
    }
    std::vector<SpeakerEdit> linesOf(const std::string& batch) {
        std::vector<SpeakerEdit> lines;
        for (const auto& line : journal()) {
            // A line without a batch ID counts as a batch of its own, named by the line's ID.
            if (line.batchID.value_or(line.id) == batch) lines.push_back(line);
        }
        return lines;
    }
    // The edits the journal's lines after the first `from` revert, in order.
    std::vector<std::string> revertedAfter(std::size_t from) {
        std::vector<std::string> reverted;
        const auto lines = journal();
        // Callers pass the journal size from before their step, so that only lines written by the
        // step are looked at.
        for (std::size_t at = from; at < lines.size(); ++at) {
            const auto* revert = std::get_if<SpeakerEditAction::Revert>(&lines[at].action.value);
            // A line of another kind gets a placeholder instead of being skipped, so an unexpected
            // write makes the comparison fail.
            reverted.push_back(revert ? revert->editID : "(not a revert)");
        }
        return reverted;
    }
    // Another window takes the edits back, and the review rereads the labels.
    void revertedElsewhere(const std::vector<std::string>& edits) {
        // Works on labels loaded afresh and writes through SpeakerEditor, past the session's
        // queue, so the session gets no operation and no undo entry for it, as with a change made
        // elsewhere.
        const auto loaded = ReviewReading::load(review.meeting().session(), std::nullopt, testsupport::testEnv());
        std::vector<SpeakerEditAction> reverts;
        for (const auto& id : edits) reverts.push_back(SpeakerEditAction{SpeakerEditAction::Revert{id}});
        SpeakerEditor::apply(reverts, *loaded.snapshot.projection, review.meeting().session(), "app", false,
                             {.env = testsupport::testEnv()});
        // Loaded a second time because the first snapshot was taken before the reverts; adopting
        // that one would leave the session showing the old labels.
        session->labelRereads().adopt({.fresh = ReviewReading::load(review.meeting().session(), std::nullopt, testsupport::testEnv()).snapshot});
    }
};

// Looks for an exact line, so changed wording fails a test just as a missing line does.
bool logged(const LogCapture& capture, const std::string& line) {
    const auto lines = capture.messages("review");
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(ReviewSessionUndoBatches, AnEntryOfTwoBatchesRevertsTheSecondFirst) {
    Fixture fixture;
    const std::string first = fixture.saved({rename("S1", "Ann")});
    const std::string second = fixture.saved({rename("S2", "Bo")});
    // Removes the entries of the two renames, so that an empty stack at the end says something
    // about the undo itself.
    fixture.session->undoStack().clear();

    // The entry is written by hand, its order number first and then its batches from oldest to
    // newest.
    const auto op = fixture.undone({7, {first, second}});

    EXPECT_EQ(SavingReview::errorOf(*op), std::nullopt);
    // Skips the two rename lines. The reverts must come newest first, because a later batch can
    // rest on what an earlier one changed.
    EXPECT_EQ(fixture.revertedAfter(2),
              (std::vector<std::string>{fixture.linesOf(second)[0].id, fixture.linesOf(first)[0].id}));
    EXPECT_EQ(fixture.session->shown().speaker("S1")->explicitName, std::nullopt);
    EXPECT_EQ(fixture.session->shown().speaker("S2")->explicitName, std::nullopt);
    EXPECT_TRUE(fixture.session->undoStack().entries().empty()) << "an undo leaves no entry of its own";
    EXPECT_TRUE(fixture.session->exports().pending);
}

TEST(ReviewSessionUndoBatches, ABatchRevertedInAnotherWindowIsNoLongerInEffectAndNothingIsWritten) {
    Fixture fixture;
    const std::string batch = fixture.saved({rename("S1", "Ann")});
    // Copied before the pop, which takes the entry off the stack.
    const UndoEntry entry = fixture.session->undoStack().entries().back();
    fixture.session->undoStack().popNewest();
    fixture.revertedElsewhere({fixture.linesOf(batch)[0].id});
    // Counted after the other window's revert, so that this line is not mistaken for one written
    // by the undo.
    const auto written = fixture.journal().size();
    const LogCapture capture;

    const auto op = fixture.undone(entry);

    // Finding nothing left to take back counts as success. The entry is therefore dropped, not
    // restored as after a failure.
    EXPECT_EQ(SavingReview::errorOf(*op), std::nullopt);
    EXPECT_EQ(fixture.journal().size(), written);
    EXPECT_TRUE(logged(capture, fixture.logPrefix() + "the change to undo is no longer in effect"));
    EXPECT_TRUE(fixture.session->undoStack().entries().empty()) << "as undo() left it";
}

TEST(ReviewSessionUndoBatches, TheNewestBatchIsUndoneWholeAndAnOlderOneByRevertsOfExactlyItsLiveLines) {
    Fixture fixture;
    // Two renames in one edit share a batch, which allows the batch to be only partly in effect
    // later.
    const std::string older = fixture.saved({rename("S1", "Ann"), rename("S2", "Bo")});
    const auto olderLines = fixture.linesOf(older);
    ASSERT_EQ(olderLines.size(), 2u);
    fixture.revertedElsewhere({olderLines[1].id});  // S2's rename no longer in effect
    // Makes the first batch no longer the newest, so its undo has to pick out single lines and
    // leave this rename alone.
    const std::string newer = fixture.saved({rename("S3", "Cy")});
    const auto before = fixture.journal().size();

    fixture.undone({20, {older}});
    // Only S1's line is reverted: S2's was already taken back, and S3's belongs to the newer
    // batch.
    EXPECT_EQ(fixture.revertedAfter(before), (std::vector<std::string>{olderLines[0].id}));
    EXPECT_EQ(fixture.session->shown().speaker("S1")->explicitName, std::nullopt);
    EXPECT_EQ(fixture.session->shown().speaker("S3")->explicitName, "Cy");

    // Read after the first undo, so the rise of one belongs to the second.
    const auto version = fixture.editQueue().savedVersion();
    const auto newest = fixture.journal().size();
    const auto op = fixture.undone({21, {newer}});
    EXPECT_EQ(SavingReview::errorOf(*op), std::nullopt);
    // This batch is undone although the earlier undo has since added its own line to the journal.
    EXPECT_EQ(fixture.revertedAfter(newest), (std::vector<std::string>{fixture.linesOf(newer)[0].id}));
    EXPECT_EQ(fixture.session->shown().speaker("S3")->explicitName, std::nullopt);
    EXPECT_EQ(fixture.editQueue().savedVersion(), version + 1) << "the labels reread once";
}

TEST(ReviewSessionUndoBatches, AnUndoneLinkTakesItsBatchOutOfThePersonsRequestAndAnotherBatchKeepsIt) {
    for (const bool another : {false, true}) {
        Fixture fixture(true);
        fixture.change = linkingS1();
        const auto link = fixture.link("S1", "P1");
        ASSERT_TRUE(fixture.settle(link));
        ASSERT_EQ(link->batches.size(), 1u);
        if (another) {
            // The requests are copied, changed and set again as a whole, to add a second claim on
            // P1.
            ReviewVoiceSamples::Enroll enroll = fixture.session->sampleSync().samples().enroll();
            // Stands for another link to the same person, whose wish to learn the voice must
            // outlive the undo of the first.
            enroll["P1"].batches.insert("B-other");
            fixture.session->sampleSync().samples().setEnroll(std::move(enroll));
        }
        const UndoEntry entry = fixture.session->undoStack().entries().back();
        fixture.session->undoStack().popNewest();

        const auto op = fixture.undone(entry);

        EXPECT_EQ(SavingReview::errorOf(*op), std::nullopt) << another;
        EXPECT_EQ(fixture.session->shown().speaker("S1")->profileID, std::nullopt) << another;
        if (another) {
            ASSERT_TRUE(fixture.session->sampleSync().samples().enroll().contains("P1"));
            // Only the undone link's batch is gone from the set, and the request stays for the
            // other one.
            EXPECT_EQ(fixture.session->sampleSync().samples().enroll().at("P1").batches, (std::set<std::string>{"B-other"}));
        } else {
            // With its single batch withdrawn nothing asks for P1 any more, so the whole request
            // goes, not just its batch.
            EXPECT_FALSE(fixture.session->sampleSync().samples().enroll().contains("P1"));
        }
    }
}

TEST(ReviewSessionUndoBatches, ARefusedUndoPutsItsEntryBackAmongNewerOnes) {
    Fixture fixture;
    const std::string older = fixture.saved({rename("S1", "Ann")});
    fixture.saved({rename("S2", "Bo")});
    ASSERT_EQ(fixture.session->undoStack().entries().size(), 2u);
    const UndoEntry entry = fixture.session->undoStack().entries().front();
    // Takes off the older entry and leaves the newer one, so that putting it back means inserting
    // in front instead of appending.
    std::vector<UndoEntry> rest = fixture.session->undoStack().entries();
    rest.erase(rest.begin());
    fixture.session->undoStack().replace(std::move(rest));
    // The tool labelled the speakers again meanwhile, keeping their turns (a
    // head republished over the same turns): the save is refused as made on
    // old labels, and the labels read again are still the entry's own.
    auto relabelled = testsupport::spokenRun(fixture.review.meeting().id(), threeSpeakers());
    relabelled.id = "R2";
    fixture.review.meeting().label(relabelled);
    // Records that R2 kept the turns of R1. Without this the entry, made on R1, would count as
    // belonging to other labels and be dropped.
    fixture.editQueue().turnKeepingRuns()["R2"] = "R1";
    const auto written = fixture.journal().size();
    const LogCapture capture;

    const auto op = fixture.undone(entry);

    EXPECT_NE(SavingReview::errorOf(*op), std::nullopt);
    EXPECT_EQ(fixture.journal().size(), written);
    ASSERT_EQ(fixture.session->undoStack().entries().size(), 2u);
    // The whole entry is compared, so its order number and batches must survive the failed
    // attempt.
    EXPECT_EQ(fixture.session->undoStack().entries().front(), entry) << "back in its place, before the newer entry";
    EXPECT_TRUE(logged(capture, fixture.logPrefix() + "an undo failed; the change can be undone again"));
}

TEST(ReviewSessionUndoBatches, AFailedUndoIsPutBackOnlyWhileTheLabelsAndWordsAreStillItsOwn) {
    const auto refused = std::make_exception_ptr(AurenError::invalidInput("Refused."));
    // The defaults describe a failure after which the entry goes back; the cases change what
    // decides otherwise.
    struct Case {
        const char* name;
        // The run shown when the failure arrives, while the undo itself was made on R1.
        std::string snapshotRun = "R1";
        // Leads from a newer run to the earlier one whose turns it kept.
        std::map<std::string, std::string> keptRuns{};
        std::exception_ptr error;
        // Set when the reverts were saved but the labels could not be read again. The entry must
        // then stay away even though the error is an ordinary refusal, as the change is already
        // taken back.
        bool unread = false;
        std::optional<std::string> wordsEdited{};  // the entry is a word edit of this revision
        bool putBack = true;
    };
    const std::vector<Case> cases{
        {.name = "same run", .error = refused},
        {.name = "a relabel that kept the turns", .snapshotRun = "R2", .keptRuns = {{"R2", "R1"}}, .error = refused},
        {.name = "a relabel that kept no turns", .snapshotRun = "R2", .error = refused, .putBack = false},
        {.name = "saved, then failed", .error = std::make_exception_ptr(AurenError::incomplete("Saved.")),
         .putBack = false},
        {.name = "saved but unread", .error = refused, .unread = true, .putBack = false},
        {.name = "a word edit of the words shown", .error = refused, .wordsEdited = "TR-copy"},
        {.name = "a word edit of words changed since", .error = refused, .wordsEdited = "TR-old", .putBack = false},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        auto& state = fixture.state();
        state.snapshot.run->id = c.snapshotRun;
        fixture.editQueue().turnKeepingRuns() = c.keptRuns;
        // Makes "TR-copy" stand for the transcript shown, so a word edit of it still fits.
        // "TR-old" leads nowhere, so its entry no longer matches the words.
        fixture.editQueue().restoredCopies() = {{"TR-copy", state.snapshot.transcript.id}};
        // Orders 1 and 5 surround the entry's 3, so a correct restore gives 1, 3, 5, while plain
        // appending would give 1, 5, 3.
        fixture.session->undoStack().replace({{1, {"B1"}}, {5, {"B5"}}});
        UndoEntry entry{3, {"B3"}};
        if (c.wordsEdited) {
            entry.wordEdit = ReviewSession::WordEditUndo{};
            entry.wordEdit->edited = *c.wordsEdited;
        }
        const auto op = Operation::make(Operation::Undo{Operation::UndoTarget::saved(entry)}, 0, "R1");
        op->savedUnreloaded = c.unread;

        // Called directly with the error, so that the decision is tested without a real save.
        fixture.session->saves().restoreUndo(*op, c.error);

        std::vector<std::int64_t> orders;
        for (const auto& kept : fixture.session->undoStack().entries()) orders.push_back(kept.order);
        EXPECT_EQ(orders, (c.putBack ? std::vector<std::int64_t>{1, 3, 5} : std::vector<std::int64_t>{1, 5})) << c.name;
    }
}

TEST(ReviewSessionUndoBatches, AFailedUndoOfARunningChangeLetsItBeUndoneAgain) {
    Fixture fixture;
    // A change undone while still running has no undo entry yet, so the undo points at the
    // operation itself.
    const auto running = Operation::make(Operation::Edit{{rename("S1", "Ann")}}, 0, "R1");
    running->undone = true;
    running->batches = {"B1", "B2"};
    const auto op = Operation::make(Operation::Undo{Operation::UndoTarget::operation(running)}, 0, "R1");
    // The entry made for the failed undo must carry this number, which places it as the newest
    // change.
    const auto order = fixture.session->undoStack().nextOrder();

    fixture.session->saves().restoreUndo(*op, std::make_exception_ptr(AurenError::unavailable("Busy.")));

    // The mark has to be cleared, or the change would still count as undone although its batches
    // remain in effect.
    EXPECT_FALSE(running->undone);
    ASSERT_EQ(fixture.session->undoStack().entries().size(), 1u);
    EXPECT_EQ(fixture.session->undoStack().entries()[0], (UndoEntry{order, {"B1", "B2"}}));
    // An operation that is not an undo has nothing to restore, so the stack keeps its one entry.
    fixture.session->saves().restoreUndo(*Operation::make(Operation::Edit{}, 0, "R1"),
                                 std::make_exception_ptr(AurenError::unavailable("Busy.")));
    EXPECT_EQ(fixture.session->undoStack().entries().size(), 1u) << "not an undo";
}

TEST(ReviewSessionUndoBatches, TheStandInOfARevisionFollowsRestoredCopies) {
    Fixture fixture;
    // Holds a chain of two steps and a pair of revisions that point at each other.
    fixture.editQueue().restoredCopies() = {{"TR1", "TR2"}, {"TR2", "TR3"}, {"TA", "TB"}, {"TB", "TA"}};
    EXPECT_EQ(fixture.session->saves().currentStandIn("TR9"), "TR9");
    // The chain is followed to its end: TR1 leads to TR2 and that to TR3, not just one step.
    EXPECT_EQ(fixture.session->saves().currentStandIn("TR1"), "TR3");
    // From TA the walk reaches TB, whose copy is TA again, and stops there. Following the links
    // without noticing the repeat would not end.
    EXPECT_EQ(fixture.session->saves().currentStandIn("TA"), "TB");
}

}  // namespace ReviewSessionUndoBatchesTests
}  // namespace auren
