/*
 * Checks the queue behind a review session while its work is still waiting: which queued changes
 * are refused once labels change outside, and what a waiting operation already shows. The first
 * two tests queue a reload that the fixture's runner holds, add operations behind it and inspect
 * them before letting the runner go. Operations carry the saved version they were queued at, and
 * the session compares it with the version last changed outside. The last test needs no queue and
 * asks the display directly which journal lines an undo would revert.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/QueuedReview.hpp"

namespace auren {
namespace ReviewSessionQueueTests {

using Operation = ReviewSession::Operation;
using testsupport::QueuedReview;
using testsupport::SpokenTurn;
using testsupport::waiter;

// Spelled out rather than read from the session, so a change to the wording makes the first test
// fail.
const std::string stale =
    "The speaker labels changed outside this window, so that change was not saved. "
    "The window now shows the current labels.";

std::vector<SpokenTurn> threeSpeakers() {
    return {{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"},
            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "five six seven"},
            {.id = "T3", .start = 20, .end = 23, .speakerID = "S3", .words = "eight nine ten"}};
}

SpeakerEditAction rename(std::string speakerID, std::string name) {
    return {SpeakerEditAction::Rename{std::move(speakerID), std::move(name)}};
}

// Replaces word 0 of T1, "one". The operation takes along the segment as the session holds it at
// this moment, so call this only once the review is open.
Operation::Kind wordEdit(ReviewSession& session, std::string typed) {
    TranscriptWordEdit::Request request;
    request.segmentID = "seg-T1";
    request.first = 0;
    request.end = 1;
    request.text = std::move(typed);
    return Operation::EditWords{request, session.state().segments.at("seg-T1")};
}

// An action that is not a revert makes std::get throw, so a use of this helper also checks the
// kind of each action.
std::vector<std::string> revertedIDs(const std::vector<SpeakerEditAction>& actions) {
    std::vector<std::string> ids;
    for (const auto& action : actions) ids.push_back(std::get<SpeakerEditAction::Revert>(action.value).editID);
    return ids;
}

TEST(ReviewSessionQueue, StaleEditsAreRefusedAndEverythingElseStays) {
    QueuedReview fixture(threeSpeakers());
    ReviewSession& session = fixture.open();
    // Set before the reload is queued and pumped; otherwise the reload would finish and the
    // operations queued next would start to run instead of waiting.
    fixture.runner->holdNext = true;
    const auto running = session.queued(Operation::Reload{});
    fixture.pump();
    ASSERT_TRUE(fixture.runner->isHolding());
    const auto renaming = session.queued(Operation::Edit{{rename("S1", "Ann")}}, {rename("S1", "Ann")});
    // The uneven spaces are deliberate: the refusal quotes the text as "a b", trimmed and with the
    // inner run of spaces reduced to one.
    const auto typing = session.queued(wordEdit(session, "  a   b "));
    // Kinds that outlast the refusal in the queue. That does not mean they will be saved: a fix
    // revert stays here, but the session's runner refuses a stale one when its turn comes.
    const auto kept = std::vector<std::shared_ptr<Operation>>{
        session.queued(Operation::Undo{Operation::UndoTarget::saved({0, {"B1"}})}),
        session.queued(Operation::RevertWordFix{WordRef{"seg-T1", 0}}),
        session.queued(Operation::Relabel{{"session"}}),
        session.queued(Operation::Reload{}),
        session.queued(Operation::Exports{}),
    };
    // Waiters are attached and pumped before the refusal, so the count of wakes below shows that
    // the refusal wakes a waiter exactly once.
    const auto renameWaited = waiter(fixture, renaming);
    const auto typedWaited = waiter(fixture, typing);
    fixture.pump();
    ASSERT_EQ(session.shown().speaker("S1")->name, "Ann");

    // Labels changed outside were adopted at version 1; a change made on
    // them after that is not stale.
    session.editQueue().setSavedVersion(1);
    // The rename and the word edit were queued at version 0, below 1, and so are stale. The next
    // edit is queued at version 1, which is not below 1, and stays.
    session.editQueue().setExternalVersion(1);
    const auto current = session.queued(Operation::Edit{{rename("S2", "Bo")}}, {rename("S2", "Bo")});
    session.refuseStaleQueuedChanges();
    fixture.pump();
    EXPECT_EQ(renameWaited->wakes, 1);
    EXPECT_EQ(renameWaited->error, stale);
    EXPECT_EQ(typedWaited->error, stale + " What you typed: “a b”.");
    EXPECT_EQ(renaming->lifecycle, Operation::Lifecycle::finished(false));
    // The held reload stays in front, the kept operations follow in the order they were queued,
    // and the edit made at version 1 comes last. Comparing the pointers shows that the same
    // operations stayed, not copies.
    std::vector<std::shared_ptr<Operation>> left = {running};
    left.insert(left.end(), kept.begin(), kept.end());
    left.push_back(current);
    EXPECT_EQ(session.editQueue().operations(), left);
    EXPECT_EQ(session.shown().speaker("S1")->name, "Speaker 1") << "a refused edit is no longer shown";
    EXPECT_EQ(session.shown().speaker("S2")->name, "Bo");

    session.refuseStaleQueuedChanges();  // nothing more is stale
    EXPECT_EQ(session.editQueue().operations(), left);
    // Ends the held reload, so the operations behind it are not left waiting when the test ends.
    fixture.runner->release();
    fixture.pump();
}

TEST(ReviewSessionQueue, WhatEachOperationShowsBeforeItIsSaved) {
    QueuedReview fixture(threeSpeakers());
    // Journalled before the review opens, so these count as saved labels: E1 and E2 form batch B1,
    // and E3 forms B2. The undo checks below depend on these ids.
    fixture.review.meeting().journal({rename("S1", "Ann"), rename("S2", "Bo")}, "B1");
    fixture.review.meeting().journal({rename("S3", "Cy")}, "B2");
    ReviewSession& session = fixture.open();
    fixture.runner->holdNext = true;
    const auto running = session.queued(Operation::Reload{});
    fixture.pump();

    const auto edit = session.queued(Operation::Edit{{rename("S1", "Di")}}, {rename("S1", "Di")});
    const auto shown = session.queueDisplay().displayActions(*edit);
    ASSERT_EQ(shown.size(), 1u);
    // An edit is shown under the id it was given when queued, unlike an undo, whose reverts get
    // fresh ids.
    EXPECT_EQ(shown[0], (ReviewSession::DisplayAction{rename("S1", "Di"), edit->optimisticIDs[0]}));

    edit->undone = true;
    EXPECT_TRUE(session.queueDisplay().displayActions(*edit).empty()) << "undone";
    edit->undone = false;
    // The flags are set by hand to try them one at a time. A superseded edit is hidden, except
    // when it was saved but the labels were not reread: the snapshot lacks it then, so the display
    // must still supply it.
    edit->superseded = true;
    EXPECT_TRUE(session.queueDisplay().displayActions(*edit).empty()) << "superseded";
    edit->savedUnreloaded = true;
    EXPECT_EQ(session.queueDisplay().displayActions(*edit).size(), 1u) << "superseded but saved unread";
    edit->superseded = false;
    edit->savedUnreloaded = false;

    // An undo of an operation still queued or running shows nothing; of one
    // finished, or of a saved entry, the reverts of its batches, under new
    // ids on every call.
    const auto undoQueued = session.queued(Operation::Undo{Operation::UndoTarget::operation(edit)});
    EXPECT_TRUE(session.queueDisplay().displayActions(*undoQueued).empty());
    const auto undoRunning = session.queued(Operation::Undo{Operation::UndoTarget::operation(running)});
    EXPECT_TRUE(session.queueDisplay().displayActions(*undoRunning).empty());
    // Never queued: its batches are filled in by hand and it is finished at once, so it stands for
    // an operation whose lines are already in the journal.
    const auto finished = Operation::make(Operation::Edit{}, 0, "R1");
    finished->batches = {"B1", "B2"};
    finished->finish();
    const auto undoFinished = session.queued(Operation::Undo{Operation::UndoTarget::operation(finished)});
    const auto once = session.queueDisplay().displayActions(*undoFinished);
    const auto twice = session.queueDisplay().displayActions(*undoFinished);
    ASSERT_EQ(once.size(), 3u);
    std::vector<SpeakerEditAction> actions;
    for (const auto& [action, id] : once) actions.push_back(action);
    // Batches go newest first, while the lines inside a batch keep their journal order: B2 gives
    // E3, then B1 gives E1 and E2.
    EXPECT_EQ(revertedIDs(actions), (std::vector<std::string>{"E3", "E1", "E2"}));
    ASSERT_EQ(twice.size(), 3u);
    EXPECT_NE(once[0].second, twice[0].second) << "new ids on every call";
    const auto undoSaved = session.queued(Operation::Undo{Operation::UndoTarget::saved({0, {"B2"}})});
    ASSERT_EQ(session.queueDisplay().displayActions(*undoSaved).size(), 1u);
    EXPECT_EQ(session.shown().speaker("S3")->name, "Speaker 3") << "the reverts are shown";

    // Kinds that put no speaker action on display. A word edit belongs here too, since its text is
    // not a change of labels.
    for (const auto& other : {session.queued(wordEdit(session, "x")),
                              session.queued(Operation::RevertWordFix{WordRef{"seg-T1", 0}}),
                              session.queued(Operation::Relabel{{"session"}}), session.queued(Operation::Exports{})}) {
        EXPECT_TRUE(session.queueDisplay().displayActions(*other).empty());
    }
    // Ten operations have been queued by now, so twenty failures are more than enough for those
    // still to run.
    fixture.runner->outcomes.assign(20, std::make_exception_ptr(AurenError::io("Not saved.")));
    fixture.runner->release();
    fixture.pump();
}

TEST(ReviewSessionQueue, RevertsOfSavedBatchesComeFromTheJournalLinesStillInEffect) {
    QueuedReview fixture(threeSpeakers());
    fixture.review.meeting().journal({rename("S1", "Ann"), rename("S2", "Bo")}, "B1");  // E1, E2
    fixture.review.meeting().journal({rename("S3", "Cy")}, "B2");                       // E3
    fixture.review.meeting().journal({rename("S3", "Dee")}, "B3");                      // E4
    // Reverts the only line of B3, which leaves that batch with nothing in effect.
    fixture.review.meeting().journal({{SpeakerEditAction::Revert{"E4"}}});              // E5
    ReviewSession& session = fixture.open();
    EXPECT_TRUE(session.queueDisplay().reverts({"B3"}).empty()) << "a batch already reverted";
    // E3 is still listed although E4 renamed the same speaker later, because the revert of E4 put
    // E3 back in effect.
    EXPECT_EQ(revertedIDs(session.queueDisplay().reverts({"B1", "B2"})), (std::vector<std::string>{"E3", "E1", "E2"}))
        << "the second batch's first";
}

}  // namespace ReviewSessionQueueTests
}  // namespace auren
