/*
 * Follows a review through maintenance holds and closing: what pausing, resuming and closing do to
 * queued work, to exports still owed and to a word edit that is open at the time. Fixture launches
 * these commands on a manual executor and pumps it until idle, and its runner records the
 * operations it ran, which the tests read back. The runner can also fail, hold or follow up an
 * operation, so tests choose the moment at which the labels become unread. Log lines are counted
 * to show that a repeated command takes effect once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/QueuedReview.hpp"

namespace auren {
namespace ReviewSessionHoldsTests {

using Hold = ReviewMaintenance::Hold;
using Operation = ReviewSession::Operation;
using testsupport::QueuedReview;
using testsupport::SpokenTurn;
using testsupport::waiter;

// The sentence for changes other than word edits; those have their own, which can quote what was
// typed.
const std::string closedChange =
    "The review closed before the speaker labels could be reread, so a change was not saved.";
const std::string unread = "The speaker labels could not be reread.";

struct Fixture : QueuedReview {
    Fixture()
        : QueuedReview({{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"},
                        {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "five six seven"}}) {
        open();
    }

    // Runs the command until the executor is idle; its result, or none
    // while it still runs.
    template <class T>
    std::optional<T> finished(const LaunchedTask<T>& running) {
        // Nothing runs until the executor is pumped, so asking before this would find the command
        // unfinished.
        pump();
        if (!running.isFinished()) return std::nullopt;
        return running.get();
    }
    bool finished(const LaunchedTask<void>& running) {
        pump();
        if (!running.isFinished()) return false;
        running.get();
        return true;
    }
    std::optional<std::string> paused(const Hold& hold, std::optional<ReviewSession::TypedEdit> typed = std::nullopt,
                                      const std::string& reason = "Murmel is deleting this meeting's audio.") {
        const auto running = launch(review.main, session->pause(hold, reason, std::move(typed)));
        const auto note = finished(running);
        EXPECT_TRUE(note.has_value()) << "the pause ended";
        // Two layers of optional are folded into one here: a pause that did not end and a pause
        // without a note both come back as none. Only the expectation above tells them apart.
        return note.value_or(std::nullopt);
    }
    void resumed(const Hold& hold) { EXPECT_TRUE(finished(launch(review.main, session->resume(hold)))); }
    void closed(std::optional<ReviewSession::TypedEdit> typed = std::nullopt) {
        EXPECT_TRUE(finished(launch(review.main, session->close(std::move(typed)))));
    }
    ReviewSession::TypedEdit typing(std::string text) {
        // The edit carries the revision shown now, so call this right before the command that
        // takes it.
        return {{WordRef{"seg-T1", 1}}, std::move(text), session->shown().revision()};
    }
    // Counts rereads that were run, not ones still queued, since only the runner adds to this
    // list.
    std::size_t reloadsRun() const {
        return static_cast<std::size_t>(std::count_if(runner->ran.begin(), runner->ran.end(), [](const auto& op) {
            return std::holds_alternative<Operation::Reload>(op->kind);
        }));
    }
};

Operation::Kind wordEdit(ReviewSession& session, std::string typed) {
    TranscriptWordEdit::Request request;
    request.segmentID = "seg-T1";
    request.first = 0;
    request.end = 1;
    request.text = std::move(typed);
    // The segment is copied from the state when the operation is made, so seg-T1 must be there
    // already; at() throws otherwise.
    return Operation::EditWords{request, session.state().segments.at("seg-T1")};
}

std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST(ReviewSessionHolds, HoldsPauseOnceEachAndOnlyTheLastResumeOpensTheReview) {
    Fixture fixture;
    const LogCapture capture;
    const std::string id = fixture.state().snapshot.manifest.id;
    const Hold first(ReviewMaintenance::Command::deleteAudio);
    const Hold second(ReviewMaintenance::Command::echoAnalysis);
    // Marks an export rewrite as owed, to see whether it survives both holds and runs after the
    // last one ends.
    fixture.state().exports->pending = true;

    EXPECT_EQ(fixture.paused(first), std::nullopt);
    EXPECT_EQ(fixture.paused(first), std::nullopt);
    ASSERT_EQ(fixture.editQueue().pauses().size(), 1u) << "one hold twice is one entry";
    EXPECT_FALSE(fixture.session->editability().isEditable());
    EXPECT_FALSE(fixture.state().exports->timer) << "the export wait stops";
    EXPECT_TRUE(fixture.state().exports->pending) << "what is owed stays owed";
    fixture.paused(second, std::nullopt, "Murmel is checking this meeting for echo.");
    EXPECT_EQ(fixture.session->editability().pauseReason(), "Murmel is checking this meeting for echo.");

    // The holds end in the order they began, so the newer one is left and has to keep the review
    // closed to edits.
    fixture.resumed(first);
    EXPECT_EQ(fixture.reloadsRun(), 1u) << "each resume rereads";
    EXPECT_EQ(fixture.editQueue().pauses().size(), 1u);
    EXPECT_FALSE(fixture.session->editability().isEditable()) << "the other hold keeps it read-only";
    EXPECT_FALSE(fixture.state().exports->timer) << "and the export wait stopped";

    fixture.resumed(first);  // no longer in force: nothing
    EXPECT_EQ(fixture.reloadsRun(), 1u);

    fixture.resumed(second);
    EXPECT_TRUE(fixture.editQueue().pauses().empty());
    EXPECT_TRUE(fixture.session->editability().isEditable());
    EXPECT_TRUE(fixture.state().exports->timer) << "the owed rewrite waits again";
    // Taken before the clock moves, so the one operation added afterwards must come from the
    // export wait running out.
    const std::size_t ran = fixture.runner->ran.size();
    fixture.review.timer->advance(std::chrono::seconds(2));
    fixture.pump();
    ASSERT_EQ(fixture.runner->ran.size(), ran + 1);
    EXPECT_TRUE(std::holds_alternative<Operation::Exports>(fixture.runner->ran.back()->kind));

    const auto lines = capture.messages("review");
    // Three pauses and three resumes were asked for, but the repeated ones did nothing and leave
    // no line.
    EXPECT_EQ(count(lines, "Session " + id + ": review paused for a maintenance command"), 2u);
    EXPECT_EQ(count(lines, "Session " + id + ": review resumed after a maintenance command"), 2u);
}

TEST(ReviewSessionHolds, AClosedReviewNeitherPausesNorRereadsOnResume) {
    Fixture fixture;
    const LogCapture capture;
    const Hold hold(ReviewMaintenance::Command::deleteMeeting);
    fixture.paused(hold);
    fixture.closed();
    EXPECT_TRUE(fixture.editQueue().closed());
    // Rereads are compared with this number because the test is about what the resume adds, not
    // about what ran before.
    const std::size_t reloads = fixture.reloadsRun();
    fixture.resumed(hold);
    EXPECT_TRUE(fixture.editQueue().pauses().empty()) << "the hold is removed";
    EXPECT_EQ(fixture.reloadsRun(), reloads) << "but nothing is reread";

    const Hold later(ReviewMaintenance::Command::recover);
    // The typed text is dropped without a note here, since a closed review does not take up the
    // pause at all.
    EXPECT_EQ(fixture.paused(later, fixture.typing("new")), std::nullopt);
    EXPECT_TRUE(fixture.editQueue().pauses().empty());
    fixture.closed();  // once only
    const auto lines = capture.messages("review");
    EXPECT_EQ(count(lines, "Session " + fixture.state().snapshot.manifest.id + ": review closed"), 1u);
}

TEST(ReviewSessionHolds, TheNoteAboutTheOpenEdit) {
    Fixture fixture;
    // Saved before the rewrite the pause waits for: no note.
    EXPECT_EQ(fixture.paused(Hold(ReviewMaintenance::Command::recover), fixture.typing("zwei")), std::nullopt);
    // The edit must be the first thing run; the rewrite would otherwise go out without the new
    // word. This hold is not resumed, which is why the next pause meets a read-only review and
    // quotes this hold's reason.
    ASSERT_FALSE(fixture.runner->ran.empty());
    EXPECT_TRUE(std::holds_alternative<Operation::EditWords>(fixture.runner->ran.front()->kind));

    // While another hold pauses the review: the model's refusal with what was typed.
    EXPECT_EQ(fixture.paused(Hold(ReviewMaintenance::Command::labelSpeakers), fixture.typing("  a   b ")),
              "Murmel is deleting this meeting's audio. The review is read-only until it finishes. "
              "What you typed: “a b”.");

    // Its save failed: that error with what was typed.
    Fixture failing;
    // The open edit is the first operation to run, so it is the one that gets this error. A second
    // fixture is needed because the first is still paused.
    failing.runner->outcomes = {std::make_exception_ptr(AurenError::io("The disk is full."))};
    EXPECT_EQ(failing.paused(Hold(ReviewMaintenance::Command::recover), failing.typing("x")),
              "The disk is full. What you typed: “x”.");
}

TEST(ReviewSessionHolds, AnOpenEditLeftWaitingForTheLabelsSaysSo) {
    Fixture fixture;
    // Keeps the reread running, so the pause can queue its edit and its rewrite behind it before
    // the outcome is known.
    fixture.runner->holdNext = true;
    fixture.session->queued(Operation::Reload{});
    fixture.pump();
    ASSERT_TRUE(fixture.runner->isHolding());
    const auto pausing = launch(fixture.review.main, fixture.session->pause(Hold(ReviewMaintenance::Command::recover),
                                                                            "Murmel is recovering this meeting.",
                                                                            fixture.typing("  a   b ")));
    fixture.pump();
    ASSERT_EQ(fixture.editQueue().operations().size(), 3u) << "the reread, the edit and the rewrite";
    // The reread fails: the edit waits, the rewrite runs ahead.
    fixture.state().reloadProblem = unread;
    // The reload problem has to be set before this. Once the reread ends, the queue goes by that
    // problem to decide whether the edit may run.
    fixture.runner->release();
    const auto note = fixture.finished(pausing);
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(*note, "The edit waits until the speaker labels are reread. What you typed: “a b”.");
    // Only the edit is left. The pause ends without it, and the note tells the user that it is not
    // saved yet.
    EXPECT_EQ(fixture.editQueue().operations().size(), 1u);
}

TEST(ReviewSessionHolds, ClosingRefusesWhatStillWaitsForTheLabels) {
    Fixture fixture;
    const LogCapture capture;
    const std::string id = fixture.state().snapshot.manifest.id;
    // Set before anything is queued, so the first pump already finds the labels unread.
    fixture.state().reloadProblem = unread;
    ReviewSession& session = *fixture.session;
    const auto headRelabel = session.queued(Operation::Relabel{{"session"}});
    const auto rename = session.queued(Operation::Edit{{{SpeakerEditAction::Rename{"S1", "Ann"}}}});
    const auto behindRelabel = session.queued(Operation::Relabel{{"session"}});
    const auto typed = session.queued(wordEdit(session, " a  b"));
    const auto empty = session.queued(wordEdit(session, "   "));
    const auto reread = session.queued(Operation::Reload{});
    // Puts the problem back after every operation, or the reread would let the waiting changes run
    // and leave nothing to refuse at closing.
    fixture.runner->effect = [](ReviewSession& reviewed, ReviewOperation&) {
        // The labels stay unread whatever runs.
        reviewed.state().reloadProblem = "The speaker labels could not be reread.";
    };
    const auto renameWaited = waiter(fixture, rename);
    const auto relabelWaited = waiter(fixture, behindRelabel);
    const auto typedWaited = waiter(fixture, typed);
    const auto emptyWaited = waiter(fixture, empty);
    fixture.pump();
    // The relabel at the head may run on unread labels, and the reread passes the four operations
    // between them. The second relabel stays behind the rename it was queued after.
    ASSERT_EQ(fixture.runner->ran, (std::vector<std::shared_ptr<Operation>>{headRelabel, reread}));

    // The edit open at closing is refused too: the labels are unread.
    fixture.closed(fixture.typing("  drei "));
    const std::string change = closedChange;
    EXPECT_EQ(renameWaited->error, change);
    EXPECT_EQ(relabelWaited->error, change);
    // White space is trimmed and collapsed before quoting, so " a  b" becomes “a b”.
    EXPECT_EQ(typedWaited->error,
              "The review closed before the speaker labels could be reread, so an edit was not saved "
              "(what you typed: “a b”).");
    // Text of white space alone leaves nothing to quote, so the part in brackets is dropped.
    EXPECT_EQ(emptyWaited->error,
              "The review closed before the speaker labels could be reread, so an edit was not saved.");
    EXPECT_TRUE(fixture.editQueue().operations().empty());
    EXPECT_TRUE(std::holds_alternative<Operation::Exports>(fixture.runner->ran.back()->kind))
        << "the exports were rewritten at closing";

    // Only the word edits are kept, in queue order; the rename and the relabel are told through
    // their waiters alone.
    EXPECT_EQ(fixture.state().closingWordEdits, (std::vector<std::shared_ptr<Operation>>{typed, empty}));
    const auto failed = session.queueDisplay().failedWordEditsAtClose();
    ASSERT_EQ(failed.size(), 3u);
    // The edit open at closing comes after the two queued ones. It was refused before it reached
    // the queue, so it carries the reload problem itself and not the closing sentence.
    EXPECT_EQ(failed[2], (ReviewSession::FailedWordEdit{"drei", unread}));
    const auto lines = capture.messages("review");
    EXPECT_EQ(count(lines, "Session " + id + ": the edit open at close was not saved (unavailable)"), 1u);
    EXPECT_EQ(count(lines, "Session " + id + ": review closed"), 1u);
}

}  // namespace ReviewSessionHoldsTests
}  // namespace auren
